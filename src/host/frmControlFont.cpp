// The options window's Font page: the face, size and attributes of the rule editing windows, with
// a live sample, kept in the "View" options.
#include "host/frmControl.h"

#include "core/ErrorTrap.h"
#include "core/modOptions.h"
#include "platform/err/Err.h"
#include "store/classRulesDatabase.h"

#include <QComboBox>
#include <QFontDatabase>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QRegularExpressionValidator>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

const QString kSampleText = QStringLiteral("AaBbCcDdEeFfYyZz 012345");

// A size as the page keeps it: a whole number of points from 1 to 99.
bool isFontSize(const QString& text)
{
    // toInt clears ok for an empty text or "12.5", so those fail along with "0" and "100", while "
    // 12 " passes because it is trimmed. Reading and saving both use this test, so a bad size is
    // neither shown from the store nor written to it.
    bool ok = false;
    const int points = text.trimmed().toInt(&ok);
    return ok && points >= 1 && points <= 99;
}

}  // namespace

void frmControl::buildFontPage()
{
    QWidget* page = picOptions[5];
    Palette_Frame = makeFrame(page, "Palette_Frame", QStringLiteral("Available Fonts"), QStringLiteral("Available Screen Fonts"));
    Show_Fonts_Available = new QListWidget(Palette_Frame);
    Show_Fonts_Available->setObjectName(QStringLiteral("Show_Fonts_Available"));
    Show_Fonts_Available->setToolTip(QStringLiteral("Available fonts"));
    // Room for about six lines of text, with 8 pixels to spare.
    Show_Fonts_Available->setFixedHeight(Show_Fonts_Available->fontMetrics().height() * 6 + 8);
    (new QVBoxLayout(Palette_Frame))->addWidget(Show_Fonts_Available);

    Frame5 = makeFrame(page, "Frame5", QStringLiteral("Attributes"), QStringLiteral("Font Attributes"));
    Set_Font_Size = new QComboBox(Frame5);
    Set_Font_Size->setObjectName(QStringLiteral("Set_Font_Size"));
    Set_Font_Size->setEditable(true);
    // A size typed by hand and confirmed with Enter is used but not added to the list.
    Set_Font_Size->setInsertPolicy(QComboBox::NoInsert);
    Set_Font_Size->setToolTip(QStringLiteral("Font Size"));
    // Only digits can be typed.
    Set_Font_Size->lineEdit()->setValidator(
        new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]{0,2}")), Set_Font_Size));
    Label1 = makeLabel(Frame5, "Label1", QStringLiteral("pt"));
    auto makeAttribute = [&](const char* name, const QString& caption, const QString& tip) {
        auto* button = new QToolButton(Frame5);
        button->setObjectName(QString::fromLatin1(name));
        button->setText(caption);
        button->setToolTip(tip);
        button->setCheckable(true);
        button->setFixedSize(28, 26);
        return button;
    };
    Font_Bold = makeAttribute("Font_Bold", QStringLiteral("B"), QStringLiteral("Font Bold"));
    // font() gives read-only access, so a copy is changed and set back.
    QFont boldFace = Font_Bold->font();
    boldFace.setBold(true);
    Font_Bold->setFont(boldFace);
    Font_Italic = makeAttribute("Font_Italic", QStringLiteral("I"), QStringLiteral("Font Italic"));
    QFont italicFace = Font_Italic->font();
    italicFace.setItalic(true);
    Font_Italic->setFont(italicFace);
    auto* sizeRow = new QHBoxLayout;
    sizeRow->addWidget(Set_Font_Size);
    sizeRow->addWidget(Label1);
    sizeRow->addStretch();
    auto* attributeRow = new QHBoxLayout;
    attributeRow->addWidget(Font_Bold);
    attributeRow->addWidget(Font_Italic);
    attributeRow->addStretch();
    auto* attributes = new QVBoxLayout(Frame5);
    attributes->addLayout(sizeRow);
    attributes->addLayout(attributeRow);
    attributes->addStretch();

    Sel_Col_Frame = makeFrame(page, "Sel_Col_Frame", QStringLiteral("Sample Of Selected Font"));
    Show_Selected = makeLabel(Sel_Col_Frame, "Show_Selected", QStringLiteral("Sample Text Of Selected Font"));
    Show_Selected->setFont(QFont(QStringLiteral("Arial")));
    Show_Selected->setFixedHeight(40);  // a large size shows clipped, never pushes the page
    Show_Selected->setAlignment(Qt::AlignVCenter | Qt::AlignLeft);
    (new QVBoxLayout(Sel_Col_Frame))->addWidget(Show_Selected);

    auto* grid = new QGridLayout(page);
    grid->setContentsMargins(0, 0, 0, 0);
    grid->addWidget(Palette_Frame, 0, 0);
    grid->addWidget(Frame5, 0, 1);
    grid->addWidget(Sel_Col_Frame, 1, 0, 1, 2);
    grid->setColumnStretch(0, 3);
    grid->setColumnStretch(1, 2);
    // The empty third row takes the spare height, which keeps the frames at the top of the page.
    grid->setRowStretch(2, 1);

    // These signals also fire when code changes the widgets. Set_Picker_Font relies on that: it
    // sets the widgets, and the slots carry size, bold and italic into the fields that the sample
    // and the save read.
    connect(Show_Fonts_Available, &QListWidget::currentRowChanged, this, &frmControl::Show_Fonts_Available_Click);
    connect(Set_Font_Size, &QComboBox::editTextChanged, this, &frmControl::Set_Font_Size_Change);
    connect(Font_Bold, &QToolButton::toggled, this, &frmControl::FontAttribute_Click);
    connect(Font_Italic, &QToolButton::toggled, this, &frmControl::FontAttribute_Click);
}

// Fills the face list and the size list. It has to run before ReadViewOptions, because
// Set_Picker_Font looks a face up in this list and finds nothing while it is empty.
void frmControl::InitFonts()
{
    Err::Attempt guard;
    LogLine(QStringLiteral("Control->InitFonts: enumerate fonts"), 4);
    const QStringList families = QFontDatabase::families();
    for (const QString& family : families) {
        // Names beginning with "@" are the vertical-writing variants.
        if (!family.startsWith(QLatin1Char('@')))
            Show_Fonts_Available->addItem(family);
    }
    // Counts all families, including the "@" names left out above, so it can be larger than the
    // list. Set_Picker_Font therefore takes the smaller of the two numbers before it indexes the
    // items.
    m_screenFontCount = int(families.size());
    LogLine(QStringLiteral("Control->InitFonts: initialise font sizes"), 4);
    // Offers the even sizes from 8 to 24; others can be typed.
    for (int points = 8; points <= 24; points += 2)
        Set_Font_Size->addItem(QString::number(points));
}

void frmControl::ReadViewOptions()
{
    Err::Attempt guard;
    classRulesDatabase* db = Options();
    const QString name = ReadOption(db, kOptionViewFontName);
    QString size = ReadOption(db, kOptionViewFontSize);
    const bool bold = ReadOption(db, kOptionViewFontBold);
    const bool italic = ReadOption(db, kOptionViewFontItalic);
    // A stored size such as "0" or "abc" is replaced by the option's default before it reaches the
    // picker.
    if (!isFontSize(size))
        size = kOptionViewFontSize.defaultValue;
    // A face that is not installed gives way to the system's interface font.
    if (!Set_Picker_Font(name, size, bold, italic))
        Set_Picker_Font(QFontDatabase::systemFont(QFontDatabase::GeneralFont).family(), size, bold, italic);
}

// Selects a face by its exact name, case included, and then sets the size and attributes. If the
// face is not in the list it returns false before touching any widget or field, so ReadViewOptions
// can try again with another name.
bool frmControl::Set_Picker_Font(const QString& name, const QString& Size, bool Bold, bool Italic)
{
    const int count = qMin(Show_Fonts_Available->count(), m_screenFontCount);
    int found = -1;
    for (int i = 0; i < count && found < 0; ++i) {
        const QString entry = Show_Fonts_Available->item(i)->text();
        if ((i == 0 ? entry.trimmed() : entry) == name)
            found = i;
    }
    if (found < 0)
        return false;
    // A change of row runs Show_Fonts_Available_Click, which sets m_fontName. The assignment below
    // covers the case where the row was already current and no signal is sent.
    Show_Fonts_Available->setCurrentRow(found);
    m_fontName = name;
    // The fields follow through the slots, one at a time, so the sample may be redrawn several
    // times before it shows the final font.
    Set_Font_Size->setEditText(Size.trimmed());
    Font_Italic->setChecked(Italic);
    Font_Bold->setChecked(Bold);
    return true;
}

// Draws from the fields rather than the widgets, so each slot updates its field before calling
// this.
void frmControl::Show_Font_Sample()
{
    Err::Attempt guard;
    QFont sample(m_fontName.trimmed());
    const float points = m_fontSize.toFloat();
    // While the size box is empty, toFloat gives 0. Qt accepts only point sizes above 0, so the
    // sample then keeps the font's default size.
    if (points > 0)
        sample.setPointSizeF(points);
    sample.setBold(m_fontBold);
    sample.setItalic(m_fontItalic);
    Show_Selected->setFont(sample);
    Show_Selected->setText(kSampleText);
}

void frmControl::Show_Fonts_Available_Click()
{
    const QListWidgetItem* item = Show_Fonts_Available->currentItem();
    // There is no current item when the list has no selected row; the last chosen face is then
    // kept.
    if (!item || item->text().isEmpty())
        return;
    m_fontName = item->text().trimmed();
    Show_Font_Sample();
    SetDirty();
}

// Keeps whatever the box holds, including the empty text or "0" that passes by during typing. Such
// values are held back only when saving, by isFontSize.
void frmControl::Set_Font_Size_Change()
{
    m_fontSize = Set_Font_Size->currentText().trimmed();
    Show_Font_Sample();
    SetDirty();
}

// Serves both buttons and reads both states, so it does not matter which one was toggled.
void frmControl::FontAttribute_Click()
{
    m_fontBold = Font_Bold->isChecked();
    m_fontItalic = Font_Italic->isChecked();
    Show_Font_Sample();
    SetDirty();
}

// Saves from the fields that the slots maintain. Each option has its own condition and attempt:
// with the size box emptied, the stored size stays, while face, bold and italic are still written.
void frmControl::SaveViewOptions()
{
    classRulesDatabase* db = Options();
    if (!db)
        return;
    // An empty face or a size that is no size keeps what is stored.
    if (!m_fontName.trimmed().isEmpty()) {
        Err::Attempt step;
        SaveOption(*db, kOptionViewFontName, m_fontName);
    }
    if (isFontSize(m_fontSize)) {
        Err::Attempt step;
        SaveOption(*db, kOptionViewFontSize, m_fontSize);
    }
    {
        // The braces end this attempt before the one for italic begins.
        Err::Attempt step;
        SaveOption(*db, kOptionViewFontBold, m_fontBold);
    }
    Err::Attempt step;
    SaveOption(*db, kOptionViewFontItalic, m_fontItalic);
}
