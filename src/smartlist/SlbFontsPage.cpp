/*
 * Builds a property page that edits a control's font and reaches that control only through named
 * properties. SelectionChanged copies the first selected control's values into the boxes, and
 * ApplyChanges writes them back and then asks the control to refresh. Between the two, the widgets
 * themselves hold the state, and a combo box's current index carries meaning: -1 says that no row
 * stands behind the text. For the name that leads to Arial, while for the size the text is still
 * read as a number.
 */
#include "smartlist/SlbFontsPage.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QFontDatabase>
#include <QLabel>
#include <QLineEdit>

#include "smartlist/SlbGeneralPage.h"

namespace Slb {

namespace {

// The sizes offered, in their order; one-digit sizes carry a leading blank so the column lines up.
constexpr const char* kSizes[] = {" 6", " 8", " 9", "10", "11", "12", "14", "16", "18",
                                  "20", "24", "28", "32", "36", "40", "44", "48"};

// A combo box whose text may be typed into. Typing leaves the row choice to the list: a typed
// text counts as no row chosen.
QComboBox* EditableList(QWidget* parent, const char* name, int left, int top, int width, int height)
{
    auto* box = PlaceTwips<QComboBox>(parent, name, left, top, width, height);
    box->setEditable(true);
    box->setInsertPolicy(QComboBox::NoInsert);
    box->setCompleter(nullptr);
    // textEdited fires for the user's edits but not for text set by code, so setEditText below
    // does not call this handler again. Dropping the index also replaces the text, which is why
    // text and cursor are saved first and put back afterwards.
    QObject::connect(box->lineEdit(), &QLineEdit::textEdited, box, [box] {
        const QString typed = box->lineEdit()->text();
        const int cursor = box->lineEdit()->cursorPosition();
        box->setCurrentIndex(-1);
        box->setEditText(typed);
        box->lineEdit()->setCursorPosition(cursor);
    });
    return box;
}

// The style argument is a QFont setter such as &QFont::setBold. It is switched on in a copy of the
// option's font, so each caption is shown in the style it stands for.
QCheckBox* StyledOption(QWidget* parent, const char* name, const QString& caption, int left, int top, int width,
                        int height, void (QFont::*style)(bool))
{
    auto* option = PlaceTwips<QCheckBox>(parent, name, left, top, width, height, caption);
    QFont font = option->font();
    (font.*style)(true);
    option->setFont(font);
    return option;
}

}  // namespace

FontsPage::FontsPage(QWidget* parent) : PropertyPage(QStringLiteral("Fonts"), parent)
{
    setObjectName(QStringLiteral("Fonts"));
    SetPageSize(5925, 3600);
    // Override cursors form a stack, so this call needs its matching restoreOverrideCursor at the
    // end of the constructor. A return added in between would leave the wait cursor on for the
    // whole application.
    QApplication::setOverrideCursor(Qt::WaitCursor);

    auto* nameLabel = PlaceTwips<QLabel>(this, "Label1", 240, 300, 1155, 255, QStringLiteral("Font Name"));
    nameLabel->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    m_names = EditableList(this, "FontNameList", 1500, 240, 2595, 360);
    QStringList families = QFontDatabase::families();
    families.sort(Qt::CaseInsensitive);
    m_names->addItems(families);

    auto* sizeLabel = PlaceTwips<QLabel>(this, "Label2", 240, 1140, 1155, 255, QStringLiteral("Font Size"));
    sizeLabel->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    m_sizes = EditableList(this, "FontSizeList", 1500, 1080, 915, 360);
    for (const char* size : kSizes)
        m_sizes->addItem(QString::fromLatin1(size));

    m_bold = StyledOption(this, "BoldOption", QStringLiteral("Bold"), 300, 1860, 1095, 315, &QFont::setBold);
    m_italic = StyledOption(this, "ItalicOption", QStringLiteral("Italics"), 1680, 1860, 975, 315, &QFont::setItalic);
    m_underline = StyledOption(this, "ULoption", QStringLiteral("Underlined"), 2820, 1860, 1335, 315, &QFont::setUnderline);

    // A row chosen from either list or a click on an option marks the page changed; typing does not.
    const auto markChanged = [this] { SetChanged(true); };
    // activated and clicked report the user's actions, not setCurrentIndex or setChecked, so
    // filling the boxes in SelectionChanged does not mark the page changed.
    connect(m_names, &QComboBox::activated, this, markChanged);
    connect(m_sizes, &QComboBox::activated, this, markChanged);
    for (QCheckBox* option : {m_bold, m_italic, m_underline})
        connect(option, &QCheckBox::clicked, this, markChanged);

    QApplication::restoreOverrideCursor();
}

void FontsPage::SelectionChanged()
{
    QObject* control = FirstSelected();
    if (!control)
        return;
    // A font the system does not have is shown as no choice.
    const QString name = control->property("FontName").toString();
    m_names->setCurrentIndex(name.isEmpty() ? -1 : m_names->findText(name, Qt::MatchExactly | Qt::MatchCaseSensitive));

    const int16_t size = Value16(control->property("FontSize"));
    int row = -1;
    // The rows start at 6, so a smaller size skips the search. Row texts are compared as numbers,
    // which lets 6 match the row with the leading blank.
    if (size >= 6) {
        for (int i = 0; i < m_sizes->count() && row < 0; ++i)
            if (NumberFromText(m_sizes->itemText(i)) == size)
                row = i;
    }
    // The index goes first because setting it to -1 clears the text. A stored 7 has no row, so the
    // box ends with index -1 and the text 7, which ApplyChanges can read back.
    m_sizes->setCurrentIndex(row);
    if (row < 0)
        m_sizes->setEditText(QString::number(size));

    m_bold->setChecked(control->property("FontBold").toBool());
    m_italic->setChecked(control->property("FontItalic").toBool());
    m_underline->setChecked(control->property("FontUnderline").toBool());
}

void FontsPage::ApplyChanges()
{
    QObject* control = FirstSelected();
    if (!control)
        return;
    control->setProperty("FontName", m_names->currentIndex() >= 0 ? m_names->currentText() : QStringLiteral("Arial"));
    // A typed size that is no positive number gives the default size.
    const int size = NumberFromText(m_sizes->currentText());
    // The default applies only without a row: a typed abc or -5 is written as 10, a typed 200 as
    // 200.
    control->setProperty("FontSize", m_sizes->currentIndex() < 0 && size <= 0 ? 10 : size);
    control->setProperty("FontBold", m_bold->isChecked());
    control->setProperty("FontItalic", m_italic->isChecked());
    control->setProperty("FontUnderline", m_underline->isChecked());
    // The page knows the control only as a QObject, so the method is called by name, once, after
    // all five properties are set.
    QMetaObject::invokeMethod(control, "Refresh");
}

}  // namespace Slb
