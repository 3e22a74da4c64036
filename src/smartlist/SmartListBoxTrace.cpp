/*
 * Writes the control's diagnostic text to a trace file and, for painting, as small red notes on
 * the canvas. All file output goes through zTrace, which makes the writer for the first line and
 * keeps it for the later ones. zTrace does not look at m_debugFlag itself, so the methods here
 * test the flag before they call it. The settings block serves both saving and loading, with
 * wording that differs slightly between the two.
 */
#include "smartlist/SmartListBox.h"

#include <QPoint>

#include "platform/win/PictureSurface.h"
#include "smartlist/SlbTrace.h"
#include "smartlist/SmartListBoxPrivate.h"

using namespace SlbDetail;

// Being const, it can be called from const getters, and it still fills m_trace on first use. Each
// line is handed on with the control's display name and the current delay.
void SmartListBox::zTrace(const QString& text) const
{
    if (!m_trace)
        m_trace = std::make_unique<Slb::TraceWriter>(Slb::TraceWriter::DefaultFolder());
    m_trace->Write(m_displayName, text, m_debugDelay);
}

// Empty until the first line has been traced, because only zTrace makes the writer.
QString SmartListBox::TraceFilePath() const { return m_trace ? m_trace->FilePath() : QString(); }

bool SmartListBox::DebugFlag()
{
    // The exit text can hold a fixed True, since both lines are written only when the flag is set.
    if (m_debugFlag) {
        zTrace(QStringLiteral("[DebugFlag] (Get)"));
        zTrace(QStringLiteral("Exiting [DebugFlag] (Get) True"));
    }
    return m_debugFlag;
}

void SmartListBox::SetDebugFlag(bool wanted)
{
    // The entry line depends on the old value and the exit line below on the new one. Switching on
    // therefore writes only the exit line, switching off only the entry line, and setting True
    // again writes both.
    if (m_debugFlag)
        zTrace(QStringLiteral("[DebugFlag] (Let) ") + (wanted ? QStringLiteral("True") : QStringLiteral("False")));
    m_debugFlag = wanted;
    NotifyPropertyChanged(QStringLiteral("DebugFlag"));
    if (m_debugFlag)
        zTrace(QStringLiteral("Exiting [DebugFlag] (Let)"));
}

void SmartListBox::zDescribeControlPosition(const QWidget* ctl)
{
    if (!m_debugFlag || !ctl)
        return;
    zTrace(ctl->objectName() + QStringLiteral(": Top=%1;").arg(TopOf(ctl)));
    zTrace(QStringLiteral("; Left=%1;").arg(LeftOf(ctl)));
    zTrace(QStringLiteral("; Width=%1;").arg(WidthOf(ctl)));
    zTrace(QStringLiteral("; Height=%1").arg(HeightOf(ctl)));
}

QString SmartListBox::zFormatPictureEntry(const PictureEntry& entry, int number) const
{
    // The order is start, end, then the top left and bottom right corners of the hit area;
    // FormatPictureRow receives them by position only.
    const QPoint points[4] = {{entry.fromX, entry.fromY}, {entry.toX, entry.toY}, {entry.hitLeft, entry.hitTop},
                              {entry.hitRight, entry.hitBottom}};
    return Slb::FormatPictureRow(number, entry.line, entry.key.isEmpty() ? QString::number(entry.index) : entry.key,
                                 points, entry.visible);
}

namespace {

// Joins a number with its text, which brings its own separator: 1 with the multi-select names
// gives "1; Simple". A value outside 0 to 2 is written as the bare number, so the array is never
// read out of range.
QString Named(int value, const char* const (&names)[3])
{
    return QString::number(value) + (value >= 0 && value <= 2 ? QLatin1String(names[value]) : QLatin1String(""));
}

}  // namespace

void SmartListBox::zTraceSettings(bool saving, bool allocatedColumns) const
{
    // Tested once here, so the many zTrace calls below need no test of their own.
    if (!m_debugFlag)
        return;
    const QString stars(70, QLatin1Char('*'));
    // Only saving opens its block here, while the closing line and the stars at the end are
    // written for loading as well.
    if (saving) {
        zTrace(QStringLiteral(" "));
        zTrace(stars);
        zTrace(QStringLiteral("[UserControl_WriteProperties]"));
    }
    zTrace(QStringLiteral("AllowDuplicates=") + TraceText(m_allowDuplicates));
    zTrace(QStringLiteral("BackColor=H") + Slb::DescribeColour(m_backColor));
    if (saving)
        zTrace(QStringLiteral("DebugFlag=") + TraceText(m_debugFlag));
    zTrace(QStringLiteral("Font=") + Slb::DescribeFont(m_fontName, m_fontSize, m_fontBold, m_fontItalic, m_fontUnderline)
           + QLatin1Char(' '));
    zTrace(QStringLiteral("ForeColor=H") + Slb::DescribeColour(m_foreColor));
    static const char* const multi[3] = {"; None", "; Simple", "; Extended"};
    static const char* const sorted[3] = {"; Unsorted", "; Ascending", "; Descending"};
    zTrace(QStringLiteral("MultiSelect=") + Named(m_multiSelect, multi));
    zTrace(QStringLiteral("Sorted=") + Named(m_sortMode, sorted));
    zTrace(QStringLiteral("SortCol=%1").arg(m_sortColumn));
    zTrace(QStringLiteral("Style=%1").arg(m_style) + (m_style != 0 ? QStringLiteral("; Check Box") : QStringLiteral("; Standard")));
    zTrace(QStringLiteral("No of columns=%1").arg(m_columns));
    if (!saving && allocatedColumns)
        zTrace(QStringLiteral("Need to allocate memory for column definitions"));
    zTrace(QStringLiteral("ColSeparatorColor=H") + Slb::DescribeColour(m_colSeparatorColor));
    zTrace(QStringLiteral("ColSeparatorWidth=%1 twips").arg(m_colSeparatorWidth));
    zTrace(saving ? QStringLiteral("Writing column definitions") : QStringLiteral("Reading column definitions"));
    // Both limits are needed, because m_cols can hold fewer entries than m_columns says.
    for (int i = 0; i < m_columns && static_cast<size_t>(i) < m_cols.size(); ++i) {
        const Column& column = m_cols[static_cast<size_t>(i)];
        const QString col = QStringLiteral("  Col(%1)").arg(i);
        QString line = col + QStringLiteral(" Horiz Alignment=") + Slb::DescribeHorizAlignment(column.alignHoriz);
        // Loading repeats the column label before the vertical alignment and saving does not:
        // "Horiz Alignment=1 (Right)  Col(1) Vertical Alignment=0 (Centre)" against "Horiz
        // Alignment=1 (Right); Vert Alignment=0 (Centre)".
        line += (saving ? QStringLiteral("; Vert Alignment=") : col + QStringLiteral(" Vertical Alignment=")) +
                Slb::DescribeVertAlignment(column.alignVert);
        const QString hilite = saving ? QStringLiteral("; Hilite") : QStringLiteral("; ColHilite");
        line += QStringLiteral("; BackColor=H") + Slb::DescribeColour(column.backColor) + QStringLiteral("; ForeColor=H") +
                Slb::DescribeColour(column.foreColor) + hilite + QStringLiteral("BackColor=H") +
                Slb::DescribeColour(column.hiliteBackColor) + hilite + QStringLiteral("ForeColor=H") +
                Slb::DescribeColour(column.hiliteForeColor) + QStringLiteral("; Width=%1 twips").arg(column.width);
        zTrace(line);
        // Both texts go into one arg call, which replaces the markers in a single pass. A footer
        // that itself contains %2 is thus written as it is, where chained calls would put the
        // header into it.
        zTrace(QStringLiteral("         Footer='%1'; Header='%2'").arg(column.footer, column.header));
    }
    zTrace(QStringLiteral("RowSeparatorColor=H") + Slb::DescribeColour(m_rowSeparatorColor));
    zTrace(QStringLiteral("RowSeparatorWidth=%1 twips").arg(m_rowSeparatorWidth));
    zTrace(QStringLiteral("Headers=%1; Footers=%2").arg(TraceText(m_headers), TraceText(m_footers)));
    zTrace(saving ? QStringLiteral("Exiting [UserControl_WriteProperties]") : QStringLiteral("Exiting [UserControl_ReadProperties]"));
    zTrace(stars);
    zTrace(QStringLiteral(" "));
}

void SmartListBox::zDebugPrintInPicture(PictureSurface* picture, int x, int y, const QString& text, int maxX)
{
    // Font, colour and position are put back at the end, so that tracing does not change how the
    // cells after the note are drawn.
    const QFont savedFont = picture->SurfaceFont();
    const QColor savedColour = picture->ForeColor();
    const double savedX = picture->CurrentX();
    const double savedY = picture->CurrentY();
    QFont note(QStringLiteral("Arial"));
    note.setPointSize(7);
    picture->SetSurfaceFont(note);
    picture->SetForeColor(QColor(255, 0, 0));
    picture->SetCurrentX(x);
    picture->SetCurrentY(y);
    for (const QChar c : text) {
        // A character that ends exactly at maxX is still printed: at position 100 with width 20 it
        // fits a limit of 120 but not 119. The loop relies on Print moving CurrentX on after each
        // character.
        if (picture->CurrentX() + picture->TextWidth(QString(c)) > maxX)
            break;
        picture->Print(QString(c), false);
    }
    picture->SetSurfaceFont(savedFont);
    picture->SetForeColor(savedColour);
    picture->SetCurrentX(savedX);
    picture->SetCurrentY(savedY);
}
