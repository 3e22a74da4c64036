/*
 * Lets a user pick a colour from a palette or a list of system colours while the caller waits, and
 * turns colour values into text and back. Choose waits in a nested event loop; a click on a swatch
 * or a choice in the drop-down ends in Finish, which notes the result and ends all waiting loops
 * together. Cancel takes the same way, as do a hidden or closed window and the destructor. A
 * colour is either plain RGB with red in the low byte or a system code with the top bit set.
 */
#include "smartlist/SlbColourChooser.h"

#include <QComboBox>
#include <QEventLoop>
#include <QMouseEvent>
#include <QPointer>
#include <algorithm>

#include "platform/win/Win32Gdi.h"
#include "platform/win/modTwips.h"

namespace Slb {

namespace {

constexpr uint32_t kSystemBit = 0x80000000u;
constexpr uint32_t kLastSystemCode = 0x80000018u;

// Accepts 24-bit RGB and the system codes with index 0 to 24. 0x01000000 and 0x80000019 are both
// refused.
bool IsShowable(uint32_t colour)
{
    return colour <= 0x00FFFFFFu || (colour >= kSystemBit && colour <= kLastSystemCode);
}

}  // namespace

QString ColourToText(uint32_t colour)
{
    const QString hex = QStringLiteral("%1").arg(colour, 8, 16, QLatin1Char('0')).toUpper();
    // The first of the eight padded digits decides. 0x8000000A gives "  8000000A ", while
    // 0x00C0E0FF gives "RFF GE0 BC0".
    if (hex.startsWith(QLatin1Char('8')))
        return QStringLiteral("  ") + hex + QLatin1Char(' ');
    const auto byte = [colour](int shift) {
        return QStringLiteral("%1").arg((colour >> shift) & 0xFFu, 2, 16, QLatin1Char('0')).toUpper();
    };
    return QLatin1Char('R') + byte(0) + QStringLiteral(" G") + byte(8) + QStringLiteral(" B") + byte(16);
}

uint32_t ColourFromText(const QString& code)
{
    // For "8000000A" the digits after the first give 10, and setting the top bit makes 0x8000000A.
    uint32_t value = 0;
    // Seven digits fill the bits below the top one; further digits could only overflow.
    for (int i = 1; i < code.size() && i <= 7; ++i) {
        bool ok = false;
        const int digit = QString(code.at(i)).toInt(&ok, 16);
        if (!ok)
            break;
        value = value * 16 + static_cast<uint32_t>(digit);
    }
    return value | kSystemBit;
}

const std::array<SystemColour, 25>& SystemColours()
{
    // The rows follow the order of the drop-down, not the index: row 0 has index 10. A row number
    // must therefore never be used as a system colour index.
    static const std::array<SystemColour, 25> rows = {{
        {"Active Border", "8000000A", 10},        {"Active Caption", "80000002", 2},
        {"Application Workspace", "8000000C", 12}, {"Desktop", "80000001", 1},
        {"Button Face", "8000000F", 15},           {"Button Highlight", "80000014", 20},
        {"Button Shadow", "80000010", 16},         {"Button Text", "80000012", 18},
        {"Caption Text", "80000009", 9},           {"Disabled Text", "80000011", 17},
        {"Highlight", "8000000D", 13},             {"Highlight Text", "8000000E", 14},
        {"Inactive Border", "8000000B", 11},       {"Inactive Caption", "80000003", 3},
        {"Inactive Caption Text", "80000013", 19}, {"Menu Bar", "80000004", 4},
        {"Menu Text", "80000007", 7},              {"Scroll Bar", "80000000", 0},
        {"Window Background", "80000005", 5},      {"Window Frame", "80000006", 6},
        {"Window Text", "80000008", 8},            {"Button Dark Shadow", "80000015", 21},
        {"Button Light Shadow", "80000016", 22},   {"Tooltip Text", "80000017", 23},
        {"Tooltip", "80000018", 24},
    }};
    return rows;
}

const std::array<uint32_t, 48>& PaletteColours()
{
    // Blue is in the high byte, so 0xC0C0FF is a light red: red FF, green C0, blue C0.
    static const std::array<uint32_t, 48> colours = {
        0x80000005, 0xC0C0FF, 0xC0E0FF, 0xC0FFFF, 0xC0FFC0, 0xFFFFC0, 0xFFC0C0, 0xFFC0FF,
        0xE0E0E0,   0x8080FF, 0x80C0FF, 0x80FFFF, 0x80FF80, 0xFFFF80, 0xFF8080, 0xFF80FF,
        0xC0C0C0,   0x0000FF, 0x0080FF, 0x00FFFF, 0x00FF00, 0xFFFF00, 0xFF0000, 0xFF00FF,
        0x808080,   0x0000C0, 0x0040C0, 0x00C0C0, 0x00C000, 0xC0C000, 0xC00000, 0xC000C0,
        0x404040,   0x000080, 0x004080, 0x008080, 0x008000, 0x808000, 0x800000, 0x800080,
        0x000000,   0x000040, 0x404080, 0x004040, 0x004000, 0x404000, 0x400000, 0x400040,
    };
    return colours;
}

ColourSwatch::ColourSwatch(QWidget* parent) : QLabel(parent)
{
    setFrameStyle(QFrame::Box | QFrame::Plain);
    setAlignment(Qt::AlignCenter);
    setAutoFillBackground(true);
    SetColour(0);
}

void ColourSwatch::SetColour(uint32_t colour)
{
    if (!IsShowable(colour))
        return;
    // The code itself is kept and only the palette gets the resolved colour, so Colour() hands a
    // system code back unchanged.
    m_colour = colour;
    QPalette palette = this->palette();
    palette.setColor(QPalette::Window, Win::OleColor(colour));
    setPalette(palette);
}

void ColourSwatch::SetCaptionColour(uint32_t colour)
{
    QPalette palette = this->palette();
    palette.setColor(QPalette::WindowText, Win::OleColor(colour));
    setPalette(palette);
}

void ColourSwatch::mouseReleaseEvent(QMouseEvent* event)
{
    QLabel::mouseReleaseEvent(event);
    // The widget that took the press also gets the release, even outside its bounds. Dragging off
    // before letting go therefore cancels the click.
    if (event->button() != Qt::LeftButton || !rect().contains(event->position().toPoint()))
        return;
    // Taken here: a click may close the page, and nothing may pass the event on afterwards.
    event->accept();
    emit clicked();
}

ColourChooser::ColourChooser(QWidget* parent) : QGroupBox(QStringLiteral("Choose Colour"), parent)
{
    setObjectName(QStringLiteral("ColourFrame"));
    resize(Twips(2655), Twips(2655));
    setAutoFillBackground(true);
    for (int k = 0; k < 48; ++k) {
        auto* swatch = new ColourSwatch(this);
        swatch->setObjectName(QStringLiteral("Colour%1").arg(k));
        // Eight swatches to a row: k = 10 is column 2, row 1, at 720 and 660 twips. The step of
        // 300 is less than the size of 315, so neighbouring borders overlap.
        swatch->setGeometry(TwipsRect(120 + 300 * (k % 8), 360 + 300 * (k / 8), 315, 315));
        swatch->SetColour(PaletteColours()[static_cast<size_t>(k)]);
        connect(swatch, &ColourSwatch::clicked, this, [this, swatch] { Finish(true, swatch->Colour()); });
        m_swatches[static_cast<size_t>(k)] = swatch;
    }

    m_systemList = new QComboBox(this);
    m_systemList->setObjectName(QStringLiteral("SystemColourList"));
    QFont small(QStringLiteral("Arial"));
    small.setPointSizeF(8.25);
    m_systemList->setFont(small);
    m_systemList->setGeometry(Twips(120), Twips(2220), Twips(2415), m_systemList->sizeHint().height());
    m_codeList = new QComboBox(this);
    m_codeList->setObjectName(QStringLiteral("SysCodeList"));
    m_codeList->hide();
    m_indexList = new QComboBox(this);
    m_indexList->setObjectName(QStringLiteral("ColourIndexList"));
    m_indexList->hide();
    // One loop fills all three lists, so a row number means the same colour in each. The
    // drop-down's handler relies on this when it reads the code by row.
    for (const SystemColour& row : SystemColours()) {
        m_systemList->addItem(QString::fromLatin1(row.name));
        m_indexList->addItem(QString::number(row.index));
        m_codeList->addItem(QString::fromLatin1(row.code));
    }
    // A combo box selects its first item when it is filled, so the selection is cleared.
    m_systemList->setCurrentIndex(-1);
    // Only a user's choice picks; the pre-selection when a choice starts does not.
    connect(m_systemList, &QComboBox::activated, this,
            [this](int row) { Finish(true, ColourFromText(m_codeList->itemText(row))); });
}

ColourChooser::~ColourChooser()
{
    // Choices may still be waiting further up the call stack. Their loops are ended here, and each
    // Choose then finds its guard pointer null.
    Cancel();
}

bool ColourChooser::Choose(uint32_t current, uint32_t* chosen)
{
    const QString hex = QString::number(current, 16).toUpper();
    // A plain value can also begin with 8, such as 0x800000, but its text "800000" matches no
    // code, so no row is selected.
    const int row = hex.startsWith(QLatin1Char('8')) ? m_codeList->findText(hex) : -1;
    m_systemList->setCurrentIndex(row);

    m_chosen = false;
    m_cancelled = false;
    // The wait ends as a cancel when the window it is in, or a window that owns that one (the
    // host's form), is hidden or closed: nobody could pick any more, and the client must be able
    // to quit.
    std::vector<QPointer<QWidget>> watched;
    for (QWidget* w = window(); w; w = w->parentWidget() ? w->parentWidget()->window() : nullptr) {
        w->installEventFilter(this);
        // A watched window may be destroyed during the wait; its pointer then turns null and it is
        // skipped when the filters are removed.
        watched.emplace_back(w);
    }
    QPointer<ColourChooser> self(this);
    QEventLoop loop;
    m_loops.push_back(&loop);
    loop.exec();
    // The chooser was deleted during the wait, so no member can be read, not even to remove the
    // filters.
    if (!self)
        return false;
    for (const QPointer<QWidget>& w : watched)
        if (w)
            w->removeEventFilter(this);
    // The loop is a local variable, so its address must leave the list before Choose returns.
    std::erase(m_loops, &loop);
    if (m_cancelled || !m_chosen)
        return false;
    *chosen = m_colour;
    return true;
}

bool ColourChooser::eventFilter(QObject* watched, QEvent* event)
{
    // The event is only observed and passed on, so the window still hides or closes as usual.
    if (event->type() == QEvent::Hide || event->type() == QEvent::Close)
        Cancel();
    return QGroupBox::eventFilter(watched, event);
}

void ColourChooser::Cancel()
{
    Finish(false, 0);
}

void ColourChooser::Finish(bool chosen, uint32_t colour)
{
    // With no choice waiting, a click on a swatch changes nothing, and Cancel can be called at any
    // time.
    if (m_loops.empty())
        return;
    if (chosen) {
        m_colour = colour;
        m_chosen = true;
    } else {
        m_cancelled = true;
    }
    // exit only marks a loop to end. With nested choices the innermost Choose returns first, then
    // the outer ones, all reading the same result.
    for (QEventLoop* loop : m_loops)
        loop->exit();
}

}  // namespace Slb
