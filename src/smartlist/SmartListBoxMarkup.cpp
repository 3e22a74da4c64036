// The smart list box's markup decoder, measuring, colours, fonts and in-cell pictures.
#include "platform/err/Err.h"
#include "platform/win/PictureSurface.h"
#include "platform/win/Win32Gdi.h"
#include "smartlist/SlbText.h"
#include "smartlist/SmartListBoxPrivate.h"

using namespace SlbDetail;

QColor SmartListBox::zGetColour(uint32_t colour) const
{
    if ((colour & 0xFF000000u) == 0x80000000u)
        return colour <= 0x80000018u ? Win::ColorFromRef(Win::GetSysColor(static_cast<int>(colour & 0xFF))) : QColor(Qt::black);
    return Win::ColorFromRef(colour & 0x00FFFFFFu);
}

QColor SmartListBox::ResolvedFore(uint32_t colour) const
{
    return colour == kNoColour ? zGetColour(m_foreColor) : zGetColour(colour);
}

void SmartListBox::zSetFColour(PictureSurface* box, uint32_t colour) { box->SetForeColor(ResolvedFore(colour)); }

void SmartListBox::zSetBColour(PictureSurface* box, uint32_t colour) { box->SetBackColor(zGetColour(colour)); }

void SmartListBox::zSetForeColor(PictureSurface* box, uint32_t colour, bool highlighted)
{
    if (highlighted) {
        if (m_columns >= 2) {
            const Column& column = m_cols[static_cast<size_t>(m_currentColumn)];
            if (colour == column.hiliteBackColor)
                colour = column.hiliteForeColor;
        } else if (colour == m_highlightBackRef) {
            colour = m_highlightBackRef == 0xFFFFFFu ? 0u : 0xFFFFFFu;
        }
    }
    zSetFColour(box, colour);
}

QFont SmartListBox::LineFont(const QString& name, int size, bool bold, bool italic, bool underline) const
{
    QFont font(name);
    font.setPointSize(std::max(1, size));
    font.setBold(bold);
    font.setItalic(italic);
    font.setUnderline(underline);
    return font;
}

QFont SmartListBox::DefaultFont() const
{
    return LineFont(m_fontName, m_fontSize, m_fontBold, m_fontItalic, m_fontUnderline);
}

void SmartListBox::zSetFont(PictureSurface* box, int line)
{
    if (line < 0 || static_cast<size_t>(line) >= m_lines.size()) {
        zReportError(13, QStringLiteral("[SLB] Invalid line number: %1").arg(line));
        line = 0;
    }
    const Line& record = m_lines[static_cast<size_t>(line)];
    box->SetSurfaceFont(LineFont(record.fontName, record.fontSize, record.bold, record.italic, record.underline));
}

void SmartListBox::zPrintDecode(const QString& text, PictureSurface* box, bool highlighted, bool storePlain,
                                bool disabled, int rightLimit, bool& italicUsed, int& textHeight, bool title)
{
    const int startY = static_cast<int>(box->CurrentY());
    m_picturesInCell = 0;
    if (textHeight == 0)
        textHeight = static_cast<int>(box->TextHeight(QStringLiteral("A")));
    const int lineHeight = m_currentIndex >= 0 && static_cast<size_t>(m_currentIndex) < m_lines.size()
                               ? std::abs(m_lines[static_cast<size_t>(m_currentIndex)].height)
                               : static_cast<int>(box->TextHeight(QStringLiteral("A")));
    int offset = 0;
    if (!title) {
        int y = startY;
        const int align = static_cast<size_t>(m_currentColumn) < m_cols.size() ? m_cols[static_cast<size_t>(m_currentColumn)].alignVert : 0;
        zGetDataY(align, textHeight, lineHeight, y);
        offset = y - startY;
    }
    italicUsed = false;
    QString plain;

    const bool multi = m_columns >= 2 && static_cast<size_t>(m_currentColumn) < m_cols.size();
    if (disabled)
        zSetFColour(box, 0x80000011u);
    else if (highlighted && !multi)
        box->SetForeColor(m_highlightForeColour);
    else if (highlighted)
        zSetForeColor(box, m_cols[static_cast<size_t>(m_currentColumn)].hiliteForeColor, true);
    else
        zSetForeColor(box, m_currentForeColour, false);

    // Characters of one style print as one run; a run stops where the right limit would be crossed.
    bool stopped = false;
    QString run;
    double runEnd = box->CurrentX();
    auto flush = [&] {
        if (run.isEmpty())
            return;
        box->SetCurrentY(startY + offset);
        box->Print(run, false);
        run.clear();
    };
    auto setFont = [&](auto change) {
        flush();
        QFont font = box->SurfaceFont();
        change(font);
        box->SetSurfaceFont(font);
    };
    const int n = static_cast<int>(text.size());
    for (int p = 0; p < n;) {
        if (text.at(p) == QLatin1Char('<')) {
            const Slb::Tag tag = Slb::MatchTag(text, p);
            switch (tag.kind) {
            case Slb::Tag::None:
                break;
            case Slb::Tag::Bold:
            case Slb::Tag::BoldEnd:
                setFont([&](QFont& f) { f.setBold(tag.kind == Slb::Tag::Bold); });
                p = tag.next;
                continue;
            case Slb::Tag::Italic:
            case Slb::Tag::ItalicEnd:
                italicUsed = italicUsed || tag.kind == Slb::Tag::Italic;
                setFont([&](QFont& f) { f.setItalic(tag.kind == Slb::Tag::Italic); });
                p = tag.next;
                continue;
            case Slb::Tag::Underline:
            case Slb::Tag::UnderlineEnd:
                setFont([&](QFont& f) { f.setUnderline(tag.kind == Slb::Tag::Underline); });
                p = tag.next;
                continue;
            case Slb::Tag::FontColour:
                flush();
                if (disabled)
                    zSetFColour(box, 0x80000011u);
                else if (highlighted && multi)
                    zSetFColour(box, m_cols[static_cast<size_t>(m_currentColumn)].hiliteForeColor);
                else
                    zSetForeColor(box, tag.colour, highlighted);
                p = tag.next;
                continue;
            case Slb::Tag::FontEnd:
                flush();
                if (disabled)
                    zSetFColour(box, 0x80000011u);
                else
                    zSetForeColor(box, m_currentForeColour, highlighted);
                p = tag.next;
                continue;
            case Slb::Tag::PictureUnclosed:
                flush();
                zRaise(15, QStringLiteral("[SLB] Syntax error in picture reference: ") + tag.reference);
            case Slb::Tag::Picture:
                flush();
                if (m_images.empty())
                    zRaise(19, QStringLiteral("[SLB] Picture reference but no pictures stored!"));
                box->SetCurrentY(startY);
                if (zPrintDecodePicture(box, tag.reference, lineHeight)) {
                    runEnd = box->CurrentX();
                    p = tag.next;
                    continue;
                }
                break;
            }
        }
        const QChar c = text.at(p);
        if (!stopped) {
            const double width = box->TextWidth(QString(c));
            if (rightLimit > 0 && runEnd + width > rightLimit) {
                stopped = true;
                flush();
            } else {
                if (run.isEmpty())
                    box->SetCurrentX(runEnd);
                run += c;
                runEnd += width;
            }
        }
        if (storePlain)
            plain += c;
        ++p;
    }
    flush();
    box->SetCurrentX(runEnd);
    if (storePlain)
        zPutColumnData(m_printedLine, m_currentColumn, plain);
    box->SetCurrentY(startY);
}

void SmartListBox::zGetDataWidth(int line, bool highlighted, const QString& text, int rightLimit, int& textHeight,
                                 bool title, int& width)
{
    const Line& record = m_lines[static_cast<size_t>(std::clamp(line, 0, static_cast<int>(m_lines.size()) - 1))];
    const Column& column = m_cols[static_cast<size_t>(std::clamp(m_currentColumn, 0, static_cast<int>(m_cols.size()) - 1))];
    uint32_t back = highlighted ? column.hiliteBackColor : record.hasBackColor ? record.backColor : column.backColor;
    m_workArea->SetBackColor(zGetColour(back));  // also erases it and puts the print position at 0, 0
    zSetFont(m_workArea, line);
    zCheckWorkareaSize(text, line);
    textHeight = static_cast<int>(m_workArea->TextHeight(QStringLiteral("A")));
    bool italicUsed = false;
    zPrintDecode(text, m_workArea, highlighted, false, !record.enabled, rightLimit, italicUsed, textHeight, title);
    width = static_cast<int>(m_workArea->CurrentX());
    if (italicUsed && !text.isEmpty())
        width += static_cast<int>(m_workArea->TextWidth(text.right(1))) / 2;
    if (width > m_workArea->ScaleWidth()) {
        const int pixels = std::min(kWorkAreaMaxWidth, m_workArea->ToPixels(width + 100));
        m_workArea->resize(pixels, m_workArea->height());
        m_workareaFrame->resize(std::max(m_workareaFrame->width(), pixels + 8), m_workareaFrame->height());
    }
}

void SmartListBox::zGetTitleSize(const QString& text, int& textHeight, int& width)
{
    zClearPictureBox(m_workArea, 0x8000000Fu);
    zCheckWorkareaSize(text, -1);
    width = 0;
    if (text.trimmed().isEmpty())
        return;
    bool italicUsed = false;
    zPrintDecode(text, m_workArea, false, false, false, 0, italicUsed, textHeight, true);
    width = static_cast<int>(m_workArea->CurrentX());
    if (italicUsed)
        width += static_cast<int>(m_workArea->TextWidth(text.right(1))) / 2;
}

// ---- In-cell pictures ----

const SmartListBox::Image* SmartListBox::FindImage(const QString& key, int index) const
{
    if (key.isEmpty())
        return index >= 1 && index <= static_cast<int>(m_images.size()) ? &m_images[static_cast<size_t>(index - 1)] : nullptr;
    for (const Image& image : m_images) {
        if (image.key == key)
            return &image;
    }
    return nullptr;
}

bool SmartListBox::zPrintDecodePicture(PictureSurface* target, const QString& reference, int lineHeight)
{
    PictureEntry* entry = nullptr;
    if (m_repaintExisting && m_nextReused >= 0 && static_cast<size_t>(m_nextReused) < m_pictures.size()) {
        entry = &m_pictures[static_cast<size_t>(m_nextReused)];
    } else {
        m_pictures.emplace_back();
        entry = &m_pictures.back();
    }
    const int x = static_cast<int>(target->CurrentX());
    const int y = static_cast<int>(target->CurrentY());
    const int width = m_imageWidth * m_tppX;
    const int height = m_imageHeight * m_tppY;
    *entry = PictureEntry{};
    entry->line = m_printedLine;
    entry->fromX = x;
    entry->fromY = y;
    const Slb::PictureReference ref = Slb::ParsePictureReference(reference);
    if (ref.error)
        zRaise(ref.error, ref.errorText);
    int offset = 0;
    if (ref.align == Slb::PictureReference::Bottom)
        offset = lineHeight - height;
    else if (ref.align == Slb::PictureReference::Centre)
        offset = (lineHeight - height) / 2;
    entry->fromY += offset;
    entry->toX = entry->fromX + width - m_tppX;
    entry->toY = entry->fromY + height - m_tppY;
    if (ref.byKey)
        entry->key = ref.key;
    else
        entry->index = static_cast<int16_t>(ref.position);
    const Image* image = FindImage(entry->key, entry->index);
    if (!image)
        zRaise(16, QStringLiteral("[SLB] Invalid picture key: ") + (ref.byKey ? ref.key : QString::number(ref.position)));
    target->PaintPicture(image->normal, entry->fromX, entry->fromY, width, height);
    target->SetCurrentX(x + width + 2 * m_tppX);
    target->SetCurrentY(y);
    ++m_nextReused;
    m_lineHasPictures = true;
    ++m_picturesInCell;
    ++m_picturesInLine;
    zShowPictureRow(static_cast<int>(entry - m_pictures.data()));
    return true;
}

void SmartListBox::zPictureAdjust(int line, PictureEntry& entry, int visStart, int visWidth, int cellX, int cellY)
{
    const int lineH = line >= 0 && line < m_lineCount ? std::abs(m_lines[static_cast<size_t>(line)].height) : 0;
    const int visEnd = visStart + visWidth - m_tppX;
    bool visible = true;
    if (entry.toY >= lineH) {
        if (entry.fromY >= lineH)
            visible = false;
        else
            entry.lostBottom = static_cast<int16_t>(entry.toY - lineH);
    }
    if (visible) {
        if (entry.toX < visStart)
            visible = false;
        else if (entry.fromX >= visEnd && entry.toX > visEnd)
            visible = false;
        else if (entry.fromX < visStart)
            entry.lostLeft = static_cast<int16_t>(visStart - entry.fromX);
        else if (entry.toX > visEnd)
            entry.lostRight = static_cast<int16_t>(entry.toX - visEnd);
    }
    entry.visible = visible;
    if (!visible) {
        entry.hitLeft = entry.hitTop = entry.hitRight = entry.hitBottom = 0;
    } else {
        entry.hitLeft = cellX + std::max(entry.fromX, visStart) - visStart;
        entry.hitRight = cellX + std::min(entry.toX, visEnd) - visStart;
        entry.hitTop = cellY + entry.fromY;
        entry.hitBottom = cellY + entry.toY - entry.lostBottom;
    }
    zShowPictureRow(static_cast<int>(&entry - m_pictures.data()));
}

void SmartListBox::AddImage(const QString& key, const QPixmap& normalImage, const QPixmap& downImage)
{
    Guarded([&] {
        if (!key.isEmpty() && FindImage(key, 0))
            zRaise(35602, QStringLiteral("Key is not unique in collection"));
        if (m_images.empty() && m_imageWidth == 0 && m_imageHeight == 0) {
            m_imageWidth = normalImage.width();
            m_imageHeight = normalImage.height();
        }
        m_images.push_back({key, normalImage, downImage});
    });
}

void SmartListBox::ImagesClear() { m_images.clear(); }

void SmartListBox::SetImageWidth(int width)
{
    Guarded([&] {
        if (!m_images.empty())
            zRaise(14, QStringLiteral("[SLB] Can't change image size after images added!"));
        m_imageWidth = Narrow16(width);
        NotifyPropertyChanged(QStringLiteral("ImageWidth"));
    });
}

void SmartListBox::SetImageHeight(int height)
{
    Guarded([&] {
        if (!m_images.empty())
            zRaise(14, QStringLiteral("[SLB] Can't change image size after images added!"));
        m_imageHeight = Narrow16(height);
        NotifyPropertyChanged(QStringLiteral("ImageHeight"));
    });
}

void SmartListBox::SetImageMaskColor(uint colour)
{
    Guarded([&] {
        if (!m_images.empty())
            zRaise(17, QStringLiteral("[SLB] Can't change image mask color after images added!"));
        m_imageMaskColor = colour;
        NotifyPropertyChanged(QStringLiteral("ImageMaskColor"));
    });
}
