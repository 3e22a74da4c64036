/*
 * Reads loosely typed numbers into 16 bits and runs a property page that edits a list control's
 * settings by property name. Loading copies the first selected control's properties into the
 * widgets; clicks on most of them mark the page changed, and applying copies the widgets back. The
 * widgets are the page's working copy in between, so loading has to come before applying, or the
 * constructor's starting state would be written. Stored modes outside the offered range come in as
 * the first choice, and typed text goes out through the number parser.
 */
#include "smartlist/SlbGeneralPage.h"

#include <QCheckBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QRadioButton>
#include <algorithm>
#include <cmath>

#include "platform/win/modTwips.h"

namespace Slb {

namespace {

// A character's value as a digit of base; -1 when it is none.
int DigitValue(QChar c, int base)
{
    const char16_t u = c.toUpper().unicode();
    const int value = u >= '0' && u <= '9' ? u - '0' : u >= 'A' && u <= 'Z' ? u - 'A' + 10 : -1;
    // The base check also drops digits too big for it: '9' has the value 9, which is not below 8,
    // so it ends an octal number.
    return value < base ? value : -1;
}

// The digits of base at the front of text; saturates rather than overflow.
double LeadingWhole(const QString& text, int base)
{
    double value = 0;
    for (QChar c : text) {
        const int digit = DigitValue(c, base);
        if (digit < 0)
            break;
        // The cap keeps very long input finite, so the range check in NumberFromText can bring it
        // to 32767. For "1F" in base 16 the steps are 1, then 1 * 16 + 15 = 31.
        value = std::min(value * base + digit, 1e300);
    }
    return value;
}

// The decimal number at the front of text: sign, digits, fraction and an E or D exponent that has
// digits; 0 when there is none, an infinity when it is too large for a double.
double LeadingDecimal(const QString& text)
{
    qsizetype end = 0;
    // Moves end past a run of digits and tells whether there was at least one. Whole part,
    // fraction and exponent all advance this one position.
    const auto digits = [&] {
        const qsizetype from = end;
        while (end < text.size() && text[end].isDigit())
            ++end;
        return end > from;
    };
    if (end < text.size() && (text[end] == QLatin1Char('+') || text[end] == QLatin1Char('-')))
        ++end;
    bool any = digits();
    if (end < text.size() && text[end] == QLatin1Char('.')) {
        ++end;
        // digits() has to stand first: with any in front, "13.5" would short-circuit and leave end
        // before the 5, losing the fraction.
        any = digits() || any;
    }
    if (!any)
        return 0;
    QString number = text.left(end);
    if (end < text.size() && QStringLiteral("EeDd").contains(text[end])) {
        const qsizetype mantissaEnd = end++;
        if (end < text.size() && (text[end] == QLatin1Char('+') || text[end] == QLatin1Char('-')))
            ++end;
        number = digits() ? text.left(mantissaEnd) + QLatin1Char('e') + text.mid(mantissaEnd + 1, end - mantissaEnd - 1)
                          : text.left(mantissaEnd);
    }
    bool ok = false;
    const double value = QLocale::c().toDouble(number, &ok);
    return ok || std::isinf(value) ? value : 0;
}

}  // namespace

int16_t NumberFromText(const QString& text)
{
    // Blanks go before the prefix tests, so "& H1F" still reads as hexadecimal and "1 e 2" as 100.
    QString compact;
    for (QChar c : text)
        if (!c.isSpace())
            compact += c;
    double value = 0;
    if (compact.startsWith(QLatin1String("&H"), Qt::CaseInsensitive))
        value = LeadingWhole(compact.mid(2), 16);
    else if (compact.startsWith(QLatin1String("&O"), Qt::CaseInsensitive))
        value = LeadingWhole(compact.mid(2), 8);
    else
        value = LeadingDecimal(compact);
    // A NaN would fail both range checks below and reach the cast, whose result would then be
    // undefined.
    if (std::isnan(value))
        return 0;
    // Rounding comes before the range checks, so 32767.5 becomes 32768 and is still clamped.
    // Infinities pass through unchanged to the same checks.
    value = std::nearbyint(value);  // the default rounding mode goes half to even
    if (value < -32768)
        return -32768;
    if (value > 32767)
        return 32767;
    return static_cast<int16_t>(value);
}

int16_t Value16(const QVariant& value)
{
    // An invalid QVariant, which is what a missing property reads as, converts to 0.
    return static_cast<int16_t>(std::clamp<qlonglong>(value.toLongLong(), -32768, 32767));
}

namespace {

template <typename W>
W* Place(QWidget* parent, const char* name, const QString& caption, int left, int top, int width, int height)
{
    return PlaceTwips<W>(parent, name, left, top, width, height, caption);
}

// With no button pressed the answer is 0, the same as for the first button. count must not exceed
// the length of the array.
int PressedIndex(QRadioButton* const* buttons, int count)
{
    for (int i = 0; i < count; ++i)
        if (buttons[i]->isChecked())
            return i;
    return 0;
}

// A stored mode outside the choices the page offers loads as the first choice.
int ModeIndex(const QVariant& value, int highest)
{
    // Value16 clamps first, so a stored 65537 arrives as 32767 and falls back to 0 instead of
    // wrapping round to a valid 1.
    const int mode = Value16(value);
    return mode < 0 || mode > highest ? 0 : mode;
}

}  // namespace

GeneralPage::GeneralPage(QWidget* parent) : PropertyPage(QStringLiteral("General"), parent)
{
    setObjectName(QStringLiteral("General"));
    SetPageSize(5925, 3495);

    m_duplicates = Place<QCheckBox>(this, "OptionDuplicates", QStringLiteral("Allow Duplicates"), 720, 180, 2115, 315);

    // Radio buttons exclude one another among the children of one parent, so each group box gives
    // its buttons a separate choice.
    auto* styleFrame = Place<QGroupBox>(this, "StyleFrame", QStringLiteral("Style"), 720, 540, 2115, 975);
    m_style[0] = Place<QRadioButton>(styleFrame, "StyleOption0", QStringLiteral("Normal List"), 120, 300, 1395, 255);
    m_style[1] = Place<QRadioButton>(styleFrame, "StyleOption1", QStringLiteral("Check Box List"), 120, 600, 1875, 255);

    auto* selectFrame = Place<QGroupBox>(this, "MultiSelectFrame", QStringLiteral("MultiSelect"), 720, 1680, 2115, 1335);
    m_select[0] = Place<QRadioButton>(selectFrame, "SelectOption0", QStringLiteral("None"), 300, 360, 1035, 255);
    m_select[1] = Place<QRadioButton>(selectFrame, "SelectOption1", QStringLiteral("Simple"), 300, 660, 1035, 255);
    m_select[2] = Place<QRadioButton>(selectFrame, "SelectOption2", QStringLiteral("Extended"), 300, 960, 1395, 255);

    auto* sortFrame = Place<QGroupBox>(this, "SortFrame", QStringLiteral("Sorted"), 3060, 240, 2115, 2535);
    m_sort[0] = Place<QRadioButton>(sortFrame, "SortOption0", QStringLiteral("Unsorted"), 180, 480, 1215, 255);
    m_sort[1] = Place<QRadioButton>(sortFrame, "SortOption1", QStringLiteral("Ascending"), 180, 840, 1575, 255);
    m_sort[2] = Place<QRadioButton>(sortFrame, "SortOption2", QStringLiteral("Descending"), 180, 1200, 1575, 255);
    m_sortColLabel = Place<QLabel>(sortFrame, "lblSortCol", QStringLiteral("Sort on column"), 240, 1740, 1635, 255);
    m_sortColLabel->setAlignment(Qt::AlignCenter);
    m_sortColLabel->setEnabled(false);
    m_sortColBox = Place<QLineEdit>(sortFrame, "SortColBox", QStringLiteral("0"), 360, 1980, 1395, 345);
    m_sortColBox->setAlignment(Qt::AlignCenter);
    m_sortColBox->setEnabled(false);

    m_debug = Place<QCheckBox>(this, "DebugOption", QStringLiteral("Debug Mode"), 3960, 3060, 1395, 315);
    m_debug->setToolTip(QStringLiteral("Create a trace file in the trace folder of the user's application data"));

    // clicked is emitted for user clicks but not for setChecked, so SelectionChanged can fill the
    // widgets without marking the page changed.
    const auto markChanged = [this] { SetChanged(true); };
    for (QRadioButton* button : m_style)
        connect(button, &QRadioButton::clicked, this, markChanged);
    for (QRadioButton* button : m_select)
        connect(button, &QRadioButton::clicked, this, markChanged);
    for (QRadioButton* button : m_sort)
        connect(button, &QRadioButton::clicked, this, markChanged);
    connect(m_debug, &QCheckBox::clicked, this, markChanged);
    // A check-box list has no multiple selection.
    connect(m_style[1], &QRadioButton::clicked, this, [this] { m_select[0]->setChecked(true); });
}

void GeneralPage::SelectionChanged()
{
    QObject* control = FirstSelected();
    if (!control)
        return;
    // Here a nonzero style of whatever size picks the second button, unlike the two modes below,
    // which fall back to the first.
    m_style[control->property("Style").toInt() == 0 ? 0 : 1]->setChecked(true);
    const int sorted = ModeIndex(control->property("Sorted"), 2);
    m_sort[sorted]->setChecked(true);
    m_sortColBox->setText(QString::number(control->property("SortCol").toInt()));
    // The sort column's availability is worked out here alone, so pressing a sort button does not
    // alter it until the next load.
    const bool sorting = sorted != 0;
    m_sortColLabel->setEnabled(sorting);
    m_sortColBox->setEnabled(sorting);
    QPalette palette = m_sortColBox->palette();
    // Without sorting, the box's background takes the button colour to match its disabled state.
    // With sorting, the default-constructed palette set below drops that override, and the
    // inherited colours return.
    palette.setColor(QPalette::Base, palette.color(sorting ? QPalette::Base : QPalette::Button));
    m_sortColBox->setPalette(sorting ? QPalette() : palette);
    m_select[ModeIndex(control->property("MultiSelect"), 2)]->setChecked(true);
    m_duplicates->setChecked(control->property("AllowDuplicates").toBool());
    m_debug->setChecked(control->property("DebugFlag").toBool());
}

void GeneralPage::ApplyChanges()
{
    QObject* control = FirstSelected();
    if (!control)
        return;
    // Every setting is written, not just the ones that were clicked.
    control->setProperty("Style", m_style[1]->isChecked() ? 1 : 0);
    control->setProperty("Sorted", PressedIndex(m_sort, 3));
    control->setProperty("MultiSelect", PressedIndex(m_select, 3));
    // The text is read even while the box is disabled, so an unsorted list gets back the column
    // that was loaded with it.
    control->setProperty("SortCol", static_cast<int>(NumberFromText(m_sortColBox->text())));
    control->setProperty("AllowDuplicates", m_duplicates->isChecked());
    control->setProperty("DebugFlag", m_debug->isChecked());
}

}  // namespace Slb
