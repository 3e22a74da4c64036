#pragma once
#include <QColor>
#include <QString>
#include <cstdint>

#include "smartlist/SmartListBox.h"

class PictureSurface;

// The list's drawing: a line's band on the canvas (background, check box, cells composed in the
// work area and copied back, separators), the lines of the shown band not drawn yet, the whole
// list drawn again, and the header and footer strips. It keeps what drawing carries from one
// step to the next (the column and colour being printed, the highlight colours).
class SmartListBox::Painter
{
public:
    explicit Painter(SmartListBox& box);
    Painter(const Painter&) = delete;
    Painter& operator=(const Painter&) = delete;

    void zPrintLine(bool highlighted, int line);
    void zPaintShownLines();
    int zGetLineHeight(int line);
    void zPaintLineBackground(int line, bool highlighted, int top, int height, int width);
    void zPaintColumnBackgrounds(bool highlighted, int top, int bottom);
    void zDrawCheckBox(int line, bool ticked);
    void zPrintColumns(const QString& text, bool highlighted, int line);
    void zDrawSeparators(PictureSurface* box, bool want3D, bool itsHeader, int fromY = 0, int toY = 0);
    bool zPrintIntoWorkarea(int line, bool isTitle, bool highlighted, const QString& text, int& dataWidth, int& textHeight, int& startX, int& workX, int posY);
    void zGetDataX(int align, int& dataWidth, int maximumWidth, int& startX, int& workX, int minimumX);
    void zGetDataY(int align, int& textHeight, int maximumHeight, int& startY);
    void zCheckWorkareaSize(const QString& text, int line);
    void zClearPictureBox(PictureSurface* box, uint32_t backColour);
    bool zCheckWidth(int startX, int dataWidth);
    void zRedrawSepLines();
    void zRedrawWholeList();
    void zPrintHeaders();
    void zPrintFooters();
    void zPrintOneTitle(PictureSurface* strip, const QString& title);
    void zDrawHeaderFooter(PictureSurface* strip);
    QString zSubstituteKeyword(const QString& footer, int column);
    void zPrintHorizSeparator();

    int m_currentColumn = 0;
    uint32_t m_currentForeColour = 0x80000008u;
    int m_printedLine = -1;
    bool m_forceRedraw = false;
    bool m_repaintExisting = false;
    QColor m_highlightBackColour;
    QColor m_highlightForeColour;
    uint32_t m_highlightBackRef = 0;
    bool m_paintingShown = false;
    bool m_belowLastStale = false;  // the rows below the last line wait until they are shown

private:
    SmartListBox& m_box;
};
