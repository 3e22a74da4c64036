/*
 * Lets the user choose a colour property of the selected object and give it a fixed or a system
 * colour. SelectionChanged reads the offered properties into m_values, and ShowProperty,
 * FillColours and ShowCurrent refresh the set, the list and the sample from there. Choosing a row
 * changes only m_values and marks the name in m_edited; ApplyChanges later writes the marked names
 * to the object. A list row is also the index into the palette or the system names, so the order
 * of those tables decides which colour a row gives.
 */
#include "platform/win/StandardColourPage.h"

#include <QComboBox>
#include <QLabel>
#include <QListWidget>
#include <QPainter>
#include <QPixmap>
#include <iterator>

#include "platform/win/Win32Gdi.h"

namespace {

inline constexpr uint32_t kSystemColour = 0x80000000u;
inline constexpr int kSystemColourCount = 25;

struct PaletteColour
{
    const char* name;
    Win::COLORREF colour;
};

// RGB puts red in the lowest byte, so Maroon is 0x00000080 and Navy is 0x00800000.
constexpr PaletteColour kPalette[] = {
    {"Black", Win::RGB(0, 0, 0)},         {"Maroon", Win::RGB(128, 0, 0)},     {"Green", Win::RGB(0, 128, 0)},
    {"Olive", Win::RGB(128, 128, 0)},     {"Navy", Win::RGB(0, 0, 128)},       {"Purple", Win::RGB(128, 0, 128)},
    {"Teal", Win::RGB(0, 128, 128)},      {"Grey", Win::RGB(128, 128, 128)},   {"Silver", Win::RGB(192, 192, 192)},
    {"Red", Win::RGB(255, 0, 0)},         {"Lime", Win::RGB(0, 255, 0)},       {"Yellow", Win::RGB(255, 255, 0)},
    {"Blue", Win::RGB(0, 0, 255)},        {"Fuchsia", Win::RGB(255, 0, 255)},  {"Aqua", Win::RGB(0, 255, 255)},
    {"White", Win::RGB(255, 255, 255)},
};

// The system colours by index.
constexpr const char* kSystemNames[kSystemColourCount] = {
    "Scroll Bars",          "Desktop",           "Active Title Bar",    "Inactive Title Bar",  "Menu Bar",
    "Window Background",    "Window Frame",      "Menu Text",           "Window Text",         "Active Title Bar Text",
    "Active Border",        "Inactive Border",   "Application Workspace", "Highlight",         "Highlight Text",
    "Button Face",          "Button Shadow",     "Disabled Text",       "Button Text",         "Inactive Title Bar Text",
    "Button Highlight",     "Button Dark Shadow", "Button Light Shadow", "Tooltip Text",       "Tooltip",
};

// The values match the order of the items added to m_sets, so the combo box's index serves
// directly as the set.
enum ColourSet { Palette = 0, System = 1 };

bool IsSystemColour(uint32_t colour)
{
    // With 25 names the range runs from 0x80000000 to 0x80000018. Anything above it is refused,
    // which keeps the index into kSystemNames in bounds.
    return colour >= kSystemColour && colour < kSystemColour + kSystemColourCount;
}

// The row of a colour in a set's list, -1 when the set does not hold it.
int RowOf(uint32_t colour, int set)
{
    if (set == System)
        return IsSystemColour(colour) ? static_cast<int>(colour - kSystemColour) : -1;
    for (int i = 0; i < static_cast<int>(std::size(kPalette)); ++i)
        if (kPalette[i].colour == colour)
            return i;
    return -1;
}

// The inverse of RowOf: row 8 of the system set gives 0x80000008. The row must lie within the set,
// as it is not checked here.
uint32_t ColourAt(int set, int row)
{
    return set == System ? kSystemColour + static_cast<uint32_t>(row) : kPalette[row].colour;
}

// A colour sample with a thin dark edge, so that white stays visible on a white list.
QPixmap Swatch(uint32_t colour, const QSize& size)
{
    QPixmap picture(size);
    picture.fill(Win::OleColor(colour));
    QPainter painter(&picture);
    painter.setPen(Qt::darkGray);
    // A one-pixel pen draws a rectangle one pixel wider and higher than its size, so the edge is
    // pulled in to stay on the picture.
    painter.drawRect(picture.rect().adjusted(0, 0, -1, -1));
    return picture;
}

}  // namespace

StandardColourPage::StandardColourPage(const QStringList& properties, QWidget* parent)
    : PropertyPage(QStringLiteral("Colour"), parent), m_offered(properties)
{
    setObjectName(QStringLiteral("StandardColour"));
    SetPageSize(5925, 3600);

    PlaceTwips<QLabel>(this, "lblPropertyName", 120, 240, 1455, 255, QStringLiteral("Property Name:"));
    m_properties = PlaceTwips<QComboBox>(this, "PropertyList", 1620, 180, 4155, 360);
    m_properties->setToolTip(QStringLiteral("The colour property to set"));

    PlaceTwips<QLabel>(this, "lblColourSet", 120, 720, 1455, 255, QStringLiteral("Colour Set:"));
    m_sets = PlaceTwips<QComboBox>(this, "ColourSetList", 1620, 660, 4155, 360);
    m_sets->addItems({QStringLiteral("Standard Colours"), QStringLiteral("System Colours")});
    m_sets->setToolTip(QStringLiteral("Fixed colours, or colours that follow the system's settings"));

    m_colours = PlaceTwips<QListWidget>(this, "ColourList", 1620, 1140, 4155, 2280);
    m_colours->setIconSize(QSize(24, 12));
    m_colours->setToolTip(QStringLiteral("Click a colour to give it to the property"));

    PlaceTwips<QLabel>(this, "lblCurrent", 120, 1200, 1455, 255, QStringLiteral("Colour:"));
    m_swatch = PlaceTwips<QLabel>(this, "CurrentSwatch", 120, 1500, 1335, 495);
    m_swatch->setFrameShape(QFrame::Box);
    m_text = PlaceTwips<QLabel>(this, "CurrentText", 120, 2040, 1455, 735);
    m_text->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    m_text->setWordWrap(true);

    connect(m_properties, &QComboBox::currentIndexChanged, this, &StandardColourPage::ShowProperty);
    connect(m_sets, &QComboBox::currentIndexChanged, this, &StandardColourPage::FillColours);
    connect(m_colours, &QListWidget::itemClicked, this,
            [this](QListWidgetItem* item) { ColourClicked(m_colours->row(item)); });
    // Moving through the list with the keyboard chooses a colour too. A mouse click may reach both
    // handlers, but the second call only stores the same colour again.
    connect(m_colours, &QListWidget::currentRowChanged, this, [this](int row) {
        if (m_colours->hasFocus() && row >= 0)
            ColourClicked(row);
    });
    // The sets were added before the signals were connected, so the list is filled by hand once.
    // No property is listed yet, so no row is chosen.
    FillColours();
}

QString StandardColourPage::ColourName(uint32_t colour)
{
    if (IsSystemColour(colour))
        return QString::fromLatin1(kSystemNames[colour - kSystemColour]);
    const int row = RowOf(colour, Palette);
    return row < 0 ? QString() : QString::fromLatin1(kPalette[row].name);
}

QString StandardColourPage::ColourText(uint32_t colour)
{
    return QStringLiteral("&H%1&").arg(colour, 8, 16, QLatin1Char('0')).toUpper();
}

void StandardColourPage::SelectionChanged()
{
    QObject* control = FirstSelected();
    if (!control)
        return;
    // Choices not yet applied are dropped here, since the values are read afresh from the object.
    m_values.clear();
    m_edited.clear();
    const QString shown = m_properties->currentText();
    // Without the block, clearing and refilling the combo box would run ShowProperty on a
    // half-filled list. It is called once at the end instead.
    QSignalBlocker block(m_properties);
    m_properties->clear();
    for (const QString& name : m_offered) {
        const QVariant value = control->property(name.toLatin1().constData());
        // An object without a property of that name returns an invalid QVariant.
        if (!value.isValid())
            continue;
        m_values.insert(name, value.toUInt());
        m_properties->addItem(name);
    }
    // The property shown before stays chosen if the new object has it; otherwise findText gives -1
    // and the first one is taken.
    m_properties->setCurrentIndex(qMax(0, m_properties->findText(shown)));
    ShowProperty();
}

// Gives 0, which would read as Black, when no property is chosen, so callers test the combo box's
// index first.
uint32_t StandardColourPage::CurrentValue() const
{
    return m_values.value(m_properties->currentText());
}

// Shows the chosen property's colour, switching to the set that holds it.
void StandardColourPage::ShowProperty()
{
    if (m_properties->currentIndex() < 0)
        return;
    const uint32_t value = CurrentValue();
    // A colour in neither set leaves the current set as it is.
    if (IsSystemColour(value) || RowOf(value, Palette) >= 0)
        m_sets->setCurrentIndex(IsSystemColour(value) ? System : Palette);
    // Needed when the set stays the same, because setCurrentIndex then sends no signal and the row
    // would still be the previous property's.
    FillColours();
}

void StandardColourPage::FillColours()
{
    const int set = m_sets->currentIndex();
    const int count = set == System ? kSystemColourCount : static_cast<int>(std::size(kPalette));
    // Keeps the refill and the row set below from reaching the currentRowChanged handler, which
    // would take them for the user's choice while the list has focus.
    QSignalBlocker block(m_colours);
    m_colours->clear();
    for (int row = 0; row < count; ++row) {
        const uint32_t colour = ColourAt(set, row);
        m_colours->addItem(new QListWidgetItem(QIcon(Swatch(colour, m_colours->iconSize())), ColourName(colour)));
    }
    m_colours->setCurrentRow(m_properties->currentIndex() < 0 ? -1 : RowOf(CurrentValue(), set));
    ShowCurrent();
}

void StandardColourPage::ColourClicked(int row)
{
    const QString property = m_properties->currentText();
    if (property.isEmpty() || row < 0)
        return;
    // The object itself is untouched until ApplyChanges. Choosing the colour it already has still
    // counts as an edit.
    m_values[property] = ColourAt(m_sets->currentIndex(), row);
    m_edited.insert(property);
    SetChanged(true);
    ShowCurrent();
}

void StandardColourPage::ShowCurrent()
{
    if (m_properties->currentIndex() < 0) {
        m_swatch->clear();
        m_text->clear();
        return;
    }
    const uint32_t value = CurrentValue();
    m_swatch->setPixmap(Swatch(value, m_swatch->contentsRect().size()));
    const QString name = ColourName(value);
    m_text->setText(name.isEmpty() ? ColourText(value) : name + QLatin1Char('\n') + ColourText(value));
}

void StandardColourPage::ApplyChanges()
{
    QObject* control = FirstSelected();
    if (!control)
        return;
    // Writing only the edited names leaves alone a property that was changed elsewhere while the
    // page was open.
    for (const QString& name : m_offered)
        if (m_edited.contains(name))
            control->setProperty(name.toLatin1().constData(), QVariant::fromValue(static_cast<uint>(m_values.value(name))));
    // A later apply then writes only the choices made after this one.
    m_edited.clear();
}
