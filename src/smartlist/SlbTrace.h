#pragma once
#include <QString>
#include <cstdint>
#include <memory>

class QFile;
class QPoint;

// The smart list box's developer trace: a numbered text file per instance, one line per traced
// call, indented by call depth, plus the small formatters that turn values into trace text.
namespace Slb {

// ---- Trace texts of values ----

// The hex digits of a colour (upper case, no leading zeros) and the name of the first colour-table
// row holding that value, e.g. "8000000F (3D Face)"; " (????)" when no row matches.
QString DescribeColour(uint32_t colour);
QString DescribeHorizAlignment(int32_t code);  // "0 (Left)", "1 (Right)", "2 (Centre)"
QString DescribeVertAlignment(int32_t code);   // "0 (Centre)", "1 (Bottom)", "2 (Top)"
QString FormatPoint(int32_t x, int32_t y);     // " (x,y)"
// "name; size" followed by "; Bold", "; Italic" and "; Underline" for the styles that are on.
QString DescribeFont(const QString& name, int size, bool bold, bool italic, bool underline);
// With a tab in the text, every tab, LF, VT and CR spelled out ("{TAB}", ...); otherwise unchanged.
QString ShowControlChars(const QString& text);
// Spaces added one at a time, right first, then left, until the text is `width` long; never cut.
QString CentreText(const QString& text, int width);
// One row of the picture-list panel: number (3 digits), line (4 digits), key or image index centred
// in 10, then the four points (cell from, cell to, printed from, printed to) centred in 12, joined
// by "|", and " Y" or " N" for visible.
QString FormatPictureRow(int number, int line, const QString& keyOrIndex, const QPoint (&points)[4], bool visible);
// True when a regular file of that name exists; any error counts as no file.
bool FileExists(const QString& path);

// ---- The trace writer ----

// Writes trace texts for one control instance. The file is made on the first text: the first free
// name "<folder>/_SmartListBox.Trace.NNN.txt" from 001 to 999, made new (never through a link,
// never over an existing file, mode 0600) in a folder only the user can open. When no file can be
// made, texts are dropped; the depth and the line state follow the texts all the same. Writing
// never fails its caller. The file is closed when the writer is destroyed.
class TraceWriter
{
public:
    static constexpr const char* kBaseName = "_SmartListBox.Trace";

    // folder: where trace files are made; empty folder means nothing is ever written.
    explicit TraceWriter(QString folder);
    ~TraceWriter();
    TraceWriter(const TraceWriter&) = delete;
    TraceWriter& operator=(const TraceWriter&) = delete;

    // The default folder: <application data>/Ostrel/trace.
    static QString DefaultFolder();

    // Writes one piece. Text beginning "[" opens a level, "Exit" closes one; text ending ";" leaves
    // the line open for the next piece. The prefix is "(" + controlName + ")  " when a name is given.
    // Sleeps delayMs after the piece when above 0 (no events are dispatched meanwhile).
    void Write(const QString& controlName, const QString& text, int delayMs);

    int Depth() const { return m_depth; }
    // The open file's path; empty while none is open.
    QString FilePath() const { return m_path; }

private:
    void Open();

    QString m_folder;
    QString m_path;
    std::unique_ptr<QFile> m_file;
    bool m_openTried = false;
    bool m_lineContinues = false;
    int m_depth = 0;
};

}  // namespace Slb
