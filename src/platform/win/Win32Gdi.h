#pragma once
#include <QColor>
#include <QImage>
#include <QList>
#include <QPixmap>
#include <QString>
#include <Qt>
#include <cstdint>

class QPainter;
class QRect;
class QWidget;

// Colours, edges, mouse pointers, icons and image lists of the window level.
namespace Win {

using COLORREF = uint32_t;  // 0x00BBGGRR
using HICON = int32_t;
using HIMAGELIST = int32_t;

inline constexpr COLORREF RGB(int r, int g, int b)
{
    return static_cast<COLORREF>((r & 0xFF) | ((g & 0xFF) << 8) | ((b & 0xFF) << 16));
}
QColor ColorFromRef(COLORREF colour);
COLORREF RefFromColor(const QColor& colour);

// The system colours by index (0 to 24; COLOR_BTNFACE 15, COLOR_BTNSHADOW 16, COLOR_BTNTEXT 18, ...);
// an unknown index gives black.
COLORREF GetSysColor(int32_t index);
// An OLE colour: 0x80000000 plus a system-colour index names that system colour, anything else
// is a COLORREF.
COLORREF TranslateOleColor(uint32_t oleColour);
inline QColor OleColor(uint32_t oleColour) { return ColorFromRef(TranslateOleColor(oleColour)); }

// DrawEdge: edge types and the sides drawn.
inline constexpr uint32_t BDR_RAISEDOUTER = 0x1;
inline constexpr uint32_t BDR_SUNKENOUTER = 0x2;
inline constexpr uint32_t BDR_RAISEDINNER = 0x4;
inline constexpr uint32_t BDR_SUNKENINNER = 0x8;
inline constexpr uint32_t BF_LEFT = 0x1;
inline constexpr uint32_t BF_TOP = 0x2;
inline constexpr uint32_t BF_RIGHT = 0x4;
inline constexpr uint32_t BF_BOTTOM = 0x8;
// Draws the edge lines inside rect (pixels); the outer pair on the rectangle's border, the inner
// pair one pixel in. Returns false when nothing was asked for.
bool DrawEdge(QPainter& painter, const QRect& rect, uint32_t edge, uint32_t flags);

// Mouse pointers by number: 0 default, 1 arrow, 2 cross, 3 I-beam, 5 size all, 6 NE-SW, 7 N-S,
// 8 NW-SE, 9 W-E, 10 up arrow, 11 hourglass, 12 no drop, 13 arrow and hourglass, 14 arrow and
// question mark, 15 size all.
Qt::CursorShape CursorForPointer(int32_t pointer);
// Sets a window's pointer; 0 gives the window's default pointer back.
void SetMousePointer(QWidget* widget, int32_t pointer);
int32_t MousePointerOf(const QWidget* widget);

// ---- Icons ----

// A new icon handle for a picture; 0 for a null picture.
HICON CreateIcon(const QPixmap& picture);
// The icon's picture, null for an unknown handle.
QPixmap IconPicture(HICON icon);
bool DestroyIcon(HICON icon);
// Icon handles alive now (for leak checks).
int32_t LiveIconCount();

// An icon library: numbered icons, each a large (32 x 32) and a small (16 x 16) picture.
struct LibraryIcon
{
    QImage large;
    QImage small;
};
// Writes the library file; false when it cannot be written.
bool WriteIconLibrary(const QString& path, const QList<LibraryIcon>& icons);
// With index -1: the number of icons in the file (0 when it cannot be read). Otherwise extracts
// count icons from index on into large and small (either may be null), each a new icon handle the
// caller destroys, and returns how many were extracted.
int32_t ExtractIconEx(const QString& file, int32_t index, HICON* large, HICON* small, uint32_t count);

// ---- Image lists ----

inline constexpr uint32_t ILC_COLOR32 = 0x20;
inline constexpr COLORREF CLR_NONE = 0xFFFFFFFF;

// A new list of cx x cy pictures; 0 for a size below 1.
HIMAGELIST ImageList_Create(int32_t cx, int32_t cy, uint32_t flags, int32_t initial, int32_t grow);
// index -1 appends a copy of the icon; returns the picture's index, -1 on failure.
int32_t ImageList_ReplaceIcon(HIMAGELIST list, int32_t index, HICON icon);
// index -1 removes every picture.
bool ImageList_Remove(HIMAGELIST list, int32_t index);
COLORREF ImageList_SetBkColor(HIMAGELIST list, COLORREF colour);
bool ImageList_Destroy(HIMAGELIST list);
void ImageList_EndDrag();
int32_t ImageList_GetImageCount(HIMAGELIST list);
// The picture at index, drawn on the list's background colour; null when there is none.
QPixmap ImageList_GetPicture(HIMAGELIST list, int32_t index);
bool ImageList_IsList(HIMAGELIST list);

}  // namespace Win
