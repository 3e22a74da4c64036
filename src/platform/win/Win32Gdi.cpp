/*
 * Provides system colours, edge drawing, mouse pointers, icons and image lists on top of Qt
 * painting classes. Icons and image lists live in one process-wide table and are named by integer
 * handles; 0 stands for none, and a picture stays in the table until its handle is destroyed. Icon
 * libraries are files of PNG pairs: WriteIconLibrary produces them and ExtractIconEx turns their
 * entries into icon handles. Image lists take pictures from icon handles and keep their own scaled
 * pixmaps. The table has no lock and holds pixmaps, so its functions belong on the GUI thread.
 */
#include "platform/win/Win32Gdi.h"

#include <QBuffer>
#include <QDataStream>
#include <QFile>
#include <QHash>
#include <QPainter>
#include <QSaveFile>
#include <QWidget>

namespace Win {
namespace {

// The classic system colours, COLORREF values by index.
constexpr COLORREF kSysColours[] = {
    RGB(200, 200, 200),  //  0 scroll bar
    RGB(0, 0, 0),        //  1 desktop
    RGB(153, 180, 209),  //  2 active caption
    RGB(191, 205, 219),  //  3 inactive caption
    RGB(240, 240, 240),  //  4 menu
    RGB(255, 255, 255),  //  5 window
    RGB(100, 100, 100),  //  6 window frame
    RGB(0, 0, 0),        //  7 menu text
    RGB(0, 0, 0),        //  8 window text
    RGB(0, 0, 0),        //  9 caption text
    RGB(180, 180, 180),  // 10 active border
    RGB(244, 247, 252),  // 11 inactive border
    RGB(171, 171, 171),  // 12 application workspace
    RGB(0, 120, 215),    // 13 highlight
    RGB(255, 255, 255),  // 14 highlight text
    RGB(240, 240, 240),  // 15 button face
    RGB(160, 160, 160),  // 16 button shadow
    RGB(109, 109, 109),  // 17 grey text
    RGB(0, 0, 0),        // 18 button text
    RGB(0, 0, 0),        // 19 inactive caption text
    RGB(255, 255, 255),  // 20 button highlight
    RGB(105, 105, 105),  // 21 3D dark shadow
    RGB(227, 227, 227),  // 22 3D light
    RGB(0, 0, 0),        // 23 tooltip text
    RGB(255, 255, 225),  // 24 tooltip background
};

// Reader and writer share these two values; a change to the file layout needs a new version, so
// that files of the other layout are refused.
constexpr char kLibraryMagic[] = "OSTRICONLIB";
constexpr quint32 kLibraryVersion = 1;

struct ImageListData
{
    QSize size;
    COLORREF background = CLR_NONE;
    QList<QPixmap> pictures;
};

// Handles step by 2 and are not given out again after a destroy, so a stale handle finds nothing
// instead of a newer object. Icons and lists have separate maps, so a number is looked up only
// among its own kind.
struct GdiTable
{
    int32_t nextIcon = 0x20010;
    QHash<HICON, QPixmap> icons;
    int32_t nextList = 0x30010;
    QHash<HIMAGELIST, ImageListData> lists;
};

GdiTable& Table()
{
    static GdiTable table;
    return table;
}

// A null image cannot be saved and yields an empty array, which is read back as a null image.
QByteArray Png(const QImage& image)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

// Reads the library's pictures; empty when the file is missing or not a library.
QList<LibraryIcon> ReadIconLibrary(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    QDataStream in(&file);
    QByteArray magic;
    quint32 version = 0, count = 0;
    in >> magic >> version >> count;
    // The count is checked before the loop, so a damaged header cannot ask for a huge number of
    // entries.
    if (magic != kLibraryMagic || version != kLibraryVersion || in.status() != QDataStream::Ok || count > 100000)
        return {};
    QList<LibraryIcon> icons;
    for (quint32 i = 0; i < count; ++i) {
        QByteArray large, small;
        in >> large >> small;
        // A file that breaks off in the middle gives an empty list, not the entries read so far.
        if (in.status() != QDataStream::Ok)
            return {};
        icons.append({QImage::fromData(large, "PNG"), QImage::fromData(small, "PNG")});
    }
    return icons;
}

}  // namespace

// Red is in the low byte: 0x00E1FFFF gives red 255, green 255, blue 225, the tooltip background.
QColor ColorFromRef(COLORREF colour)
{
    return QColor(colour & 0xFF, (colour >> 8) & 0xFF, (colour >> 16) & 0xFF);
}

COLORREF RefFromColor(const QColor& colour)
{
    return RGB(colour.red(), colour.green(), colour.blue());
}

// An index outside the table gives 0, which is also the value of black.
COLORREF GetSysColor(int32_t index)
{
    if (index < 0 || index >= static_cast<int32_t>(std::size(kSysColours)))
        return 0;
    return kSysColours[index];
}

// A top byte of 0x80 marks a system colour index in the low word: 0x80000018 is index 24. Other
// values are plain colours, and their top byte is cleared.
COLORREF TranslateOleColor(uint32_t oleColour)
{
    if ((oleColour & 0xFF000000u) == 0x80000000u)
        return GetSysColor(static_cast<int32_t>(oleColour & 0xFFFF));
    return oleColour & 0x00FFFFFFu;
}

// Draws up to two nested one-pixel frames, the outer and the inner, on the sides named in flags.
// Returns false, with nothing drawn, when no edge or no side is asked for.
bool DrawEdge(QPainter& painter, const QRect& rect, uint32_t edge, uint32_t flags)
{
    if (edge == 0 || (flags & 0xF) == 0)
        return false;
    // Top-left and bottom-right colours of the outer and the inner line.
    struct Line
    {
        uint32_t raised, sunken;
        int32_t raisedTopLeft, raisedBottomRight, sunkenTopLeft, sunkenBottomRight;
        int inset;
    };
    const Line lines[] = {
        {BDR_RAISEDOUTER, BDR_SUNKENOUTER, 22, 21, 16, 20, 0},
        {BDR_RAISEDINNER, BDR_SUNKENINNER, 20, 16, 21, 22, 1},
    };
    painter.save();
    for (const Line& line : lines) {
        int32_t topLeft, bottomRight;
        // Raised is tested first, so it wins when both bits of a line are set.
        if (edge & line.raised) {
            topLeft = line.raisedTopLeft;
            bottomRight = line.raisedBottomRight;
        } else if (edge & line.sunken) {
            topLeft = line.sunkenTopLeft;
            bottomRight = line.sunkenBottomRight;
        } else {
            continue;
        }
        // For a 10 by 10 rectangle at the origin the outer line runs from 0 to 9 and the inner one
        // from 1 to 8.
        const QRect r = rect.adjusted(line.inset, line.inset, -line.inset, -line.inset);
        painter.setPen(ColorFromRef(GetSysColor(topLeft)));
        if (flags & BF_TOP)
            painter.drawLine(r.left(), r.top(), r.right(), r.top());
        if (flags & BF_LEFT)
            painter.drawLine(r.left(), r.top(), r.left(), r.bottom());
        // Bottom and right are drawn last, so where they meet the top or left line the corner
        // pixel takes their colour.
        painter.setPen(ColorFromRef(GetSysColor(bottomRight)));
        if (flags & BF_BOTTOM)
            painter.drawLine(r.left(), r.bottom(), r.right(), r.bottom());
        if (flags & BF_RIGHT)
            painter.drawLine(r.right(), r.top(), r.right(), r.bottom());
    }
    painter.restore();
    return true;
}

// Numbers without a case of their own, 0 and 1 among them, give the arrow.
Qt::CursorShape CursorForPointer(int32_t pointer)
{
    switch (pointer) {
    case 2: return Qt::CrossCursor;
    case 3: return Qt::IBeamCursor;
    case 5:
    case 15: return Qt::SizeAllCursor;
    case 6: return Qt::SizeBDiagCursor;
    case 7: return Qt::SizeVerCursor;
    case 8: return Qt::SizeFDiagCursor;
    case 9: return Qt::SizeHorCursor;
    case 10: return Qt::UpArrowCursor;
    case 11: return Qt::WaitCursor;
    case 12: return Qt::ForbiddenCursor;
    case 13: return Qt::BusyCursor;
    case 14: return Qt::WhatsThisCursor;
    default: return Qt::ArrowCursor;
    }
}

void SetMousePointer(QWidget* widget, int32_t pointer)
{
    if (!widget)
        return;
    // The number itself is kept because the shape cannot give it back: 5 and 15 share one cursor.
    widget->setProperty("_win_pointer", pointer);
    // Pointer 0 removes the widget's own cursor, so it shows its parent's again.
    if (pointer == 0)
        widget->unsetCursor();
    else
        widget->setCursor(CursorForPointer(pointer));
}

// A widget whose pointer was never set has no such property, and the invalid value converts to 0.
int32_t MousePointerOf(const QWidget* widget)
{
    return widget ? widget->property("_win_pointer").toInt() : 0;
}

// The caller owns the new handle and gives it up with DestroyIcon. A null picture gets no entry
// and returns 0.
HICON CreateIcon(const QPixmap& picture)
{
    if (picture.isNull())
        return 0;
    GdiTable& table = Table();
    const HICON icon = table.nextIcon;
    table.nextIcon += 2;
    table.icons.insert(icon, picture);
    return icon;
}

// An unknown handle gives a null pixmap, which ImageList_ReplaceIcon relies on to refuse it.
QPixmap IconPicture(HICON icon)
{
    return Table().icons.value(icon);
}

bool DestroyIcon(HICON icon)
{
    return Table().icons.remove(icon) > 0;
}

int32_t LiveIconCount()
{
    return static_cast<int32_t>(Table().icons.size());
}

bool WriteIconLibrary(const QString& path, const QList<LibraryIcon>& icons)
{
    // QSaveFile writes to a temporary file and replaces the target only on commit, so a failed
    // write leaves an existing library as it was.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    QDataStream out(&file);
    out << QByteArray(kLibraryMagic) << kLibraryVersion << static_cast<quint32>(icons.size());
    for (const LibraryIcon& icon : icons)
        out << Png(icon.large) << Png(icon.small);
    return out.status() == QDataStream::Ok && file.commit();
}

// Index -1 only counts the library's entries. Otherwise up to count entries from index on become
// new icons, and the caller must destroy the handles. The file is read anew on every call, and one
// that cannot be read counts as empty.
int32_t ExtractIconEx(const QString& file, int32_t index, HICON* large, HICON* small, uint32_t count)
{
    const QList<LibraryIcon> icons = ReadIconLibrary(file);
    if (index == -1)
        return static_cast<int32_t>(icons.size());
    if (index < 0)
        return 0;
    int32_t extracted = 0;
    // With 5 entries, index 3 and count 4, entries 3 and 4 are taken and the result is 2.
    for (uint32_t i = 0; i < count && index + static_cast<qsizetype>(i) < icons.size(); ++i) {
        const LibraryIcon& icon = icons.at(index + i);
        if (large)
            large[i] = CreateIcon(QPixmap::fromImage(icon.large));
        if (small)
            small[i] = CreateIcon(QPixmap::fromImage(icon.small));
        // Counts entries, not handles: one whose picture could not be decoded still counts, with 0
        // as its handle.
        ++extracted;
    }
    return extracted;
}

// Only the picture size matters; the unnamed arguments are ignored, as the list grows when
// pictures are added.
HIMAGELIST ImageList_Create(int32_t cx, int32_t cy, uint32_t, int32_t, int32_t)
{
    if (cx < 1 || cy < 1)
        return 0;
    GdiTable& table = Table();
    const HIMAGELIST list = table.nextList;
    table.nextList += 2;
    table.lists.insert(list, ImageListData{QSize(cx, cy), CLR_NONE, {}});
    return list;
}

// Index -1 appends and returns the new position; any other index must name an existing picture. An
// unknown list or icon returns -1. The list keeps its own pixmap, so the icon may be destroyed
// afterwards.
int32_t ImageList_ReplaceIcon(HIMAGELIST list, int32_t index, HICON icon)
{
    auto it = Table().lists.find(list);
    const QPixmap picture = IconPicture(icon);
    if (it == Table().lists.end() || picture.isNull())
        return -1;
    // Pictures in a list share its size, so others are stretched to fit without keeping their
    // proportions.
    const QPixmap scaled = picture.size() == it->size
                               ? picture
                               : picture.scaled(it->size, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    if (index == -1) {
        it->pictures.append(scaled);
        return static_cast<int32_t>(it->pictures.size() - 1);
    }
    if (index < 0 || index >= it->pictures.size())
        return -1;
    it->pictures[index] = scaled;
    return index;
}

bool ImageList_Remove(HIMAGELIST list, int32_t index)
{
    auto it = Table().lists.find(list);
    if (it == Table().lists.end())
        return false;
    // Index -1 empties the list but keeps its handle, size and background.
    if (index == -1) {
        it->pictures.clear();
        return true;
    }
    if (index < 0 || index >= it->pictures.size())
        return false;
    // Later pictures move down by one: after removing 1 of 0 to 2, the former 2 is at 1.
    it->pictures.removeAt(index);
    return true;
}

COLORREF ImageList_SetBkColor(HIMAGELIST list, COLORREF colour)
{
    auto it = Table().lists.find(list);
    // CLR_NONE is also the answer for a list that has no background yet, so it does not prove the
    // handle wrong.
    if (it == Table().lists.end())
        return CLR_NONE;
    const COLORREF previous = it->background;
    it->background = colour;
    return previous;
}

bool ImageList_Destroy(HIMAGELIST list)
{
    return Table().lists.remove(list) > 0;
}

// Does nothing, as the table holds no drag state to end.
void ImageList_EndDrag() {}

int32_t ImageList_GetImageCount(HIMAGELIST list)
{
    const auto it = Table().lists.constFind(list);
    return it == Table().lists.constEnd() ? 0 : static_cast<int32_t>(it->pictures.size());
}

// Without a background colour the picture keeps its transparency; with one it is drawn over that
// colour on a new pixmap, and the stored picture stays unchanged. A bad list or index gives a null
// pixmap.
QPixmap ImageList_GetPicture(HIMAGELIST list, int32_t index)
{
    const auto it = Table().lists.constFind(list);
    if (it == Table().lists.constEnd() || index < 0 || index >= it->pictures.size())
        return {};
    const QPixmap& picture = it->pictures.at(index);
    if (it->background == CLR_NONE)
        return picture;
    QPixmap drawn(picture.size());
    drawn.fill(ColorFromRef(it->background));
    QPainter painter(&drawn);
    painter.drawPixmap(0, 0, picture);
    return drawn;
}

bool ImageList_IsList(HIMAGELIST list)
{
    return Table().lists.contains(list);
}

}  // namespace Win
