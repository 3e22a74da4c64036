/*
 * Turns values into trace text and writes indented trace lines to a numbered file. The first Write
 * calls Open, which gets a checked folder descriptor from OpenPrivateFolder and creates the file
 * relative to it. Open is tried once per writer; if it fails, later texts are dropped. Depth and
 * the open-line flag carry over from one Write to the next, so the order of calls shapes the
 * output.
 */
#include "smartlist/SlbTrace.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPoint>
#include <QThread>
#include <array>
#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/win/Folders.h"

namespace Slb {

namespace {

// The text carries its own leading blank and brackets, so it can be appended directly to the hex
// digits.
struct ColourName
{
    uint32_t value;
    const char* text;
};

// The colour-name table: basic colours, then system colours; a value may occur twice and the
// first row wins.
constexpr std::array<ColourName, 37> kColourNames{{
    {0x000000u, " (Black)"},
    {0xFF0000u, " (Blue)"},
    {0xFFFF00u, " (Cyan)"},
    {0x00FF00u, " (Green)"},
    {0xFF00FFu, " (Magenta)"},
    {0x0000FFu, " (Red)"},
    {0xFFFFFFu, " (White)"},
    {0x00FFFFu, " (Yellow)"},
    {0x80000015u, " (3D Dark Shadow)"},
    {0x8000000Fu, " (3D Face)"},
    {0x80000014u, " (3D Highlight)"},
    {0x80000016u, " (3D Light)"},
    {0x80000010u, " (3D Shadow)"},
    {0x8000000Au, " (Active Border)"},
    {0x80000002u, " (Active Title Bar)"},
    {0x80000009u, " (Active Title Bar Text)"},
    {0x8000000Cu, " (Application Workspace)"},
    {0x8000000Fu, " (Button Face)"},
    {0x80000010u, " (Button Shadow)"},
    {0x80000012u, " (Button Text)"},
    {0x80000001u, " (Desktop)"},
    {0x80000011u, " (Grey Text)"},
    {0x8000000Du, " (Highlight)"},
    {0x8000000Eu, " (Highlight Text)"},
    {0x8000000Bu, " (Inactive Border)"},
    {0x80000013u, " (Inactive Caption Text)"},
    {0x80000003u, " (Inactive Title Bar)"},
    {0x80000013u, " (Inactive Title Bar Text)"},
    {0x80000018u, " (Info Background)"},
    {0x80000017u, " (Info Text)"},
    {0x80000004u, " (Menu Bar)"},
    {0x80000007u, " (Menu Text)"},
    {0x80000000u, " (Scroll Bars)"},
    {0x80000009u, " (Title Bar Text)"},
    {0x80000005u, " (Window Background)"},
    {0x80000006u, " (Window Frame)"},
    {0x80000008u, " (Window Text)"},
}};

QString WithName(int32_t code, const char* const (&names)[3])
{
    const char* name = code >= 0 && code <= 2 ? names[code] : " (\?\?\?\?)";
    return QString::number(code) + QLatin1String(name);
}

// Opens the trace folder, making it when missing. Refuses a folder that is a link, is not a
// folder or belongs to someone else; narrows its rights to the user alone. -1 when refused.
int OpenPrivateFolder(const QString& folder)
{
    const QByteArray path = QFile::encodeName(folder);
    // Only the parents are made here. The last folder is left to mkdir, so that it has mode 0700
    // from the moment it exists.
    QDir().mkpath(QFileInfo(folder).absolutePath());
    if (::mkdir(path.constData(), 0700) != 0 && errno != EEXIST)
        return -1;
    // O_NOFOLLOW makes the open fail when the last path component is a link. From here on the
    // descriptor is used instead of the path, so the checks and the later file creation concern
    // the same folder.
    const int fd = ::open(path.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0)
        return -1;
    struct stat info {};
    // The mask 077 picks the rights of group and others: 0755 leaves 055 and is narrowed to 0700,
    // while 0700 leaves 0 and needs no change. The owner is checked first, and a failed fstat ends
    // the test before info is read.
    if (::fstat(fd, &info) != 0 || !S_ISDIR(info.st_mode) || info.st_uid != ::geteuid() ||
        ((info.st_mode & 077) != 0 && ::fchmod(fd, 0700) != 0)) {
        ::close(fd);
        return -1;
    }
    // The caller owns the descriptor and must close it.
    return fd;
}

}  // namespace

QString DescribeColour(uint32_t colour)
{
    // Leading zeros are absent, so 0x0000FF gives "FF (Red)" and 0 gives "0 (Black)".
    QString text = QString::number(colour, 16).toUpper();
    for (const ColourName& row : kColourNames) {
        if (row.value == colour)
            return text + QLatin1String(row.text);
    }
    return text + QLatin1String(" (\?\?\?\?)");
}

QString DescribeHorizAlignment(int32_t code)
{
    static const char* const names[3] = {" (Left)", " (Right)", " (Centre)"};
    return WithName(code, names);
}

QString DescribeVertAlignment(int32_t code)
{
    // The codes do not match the horizontal ones: 0 means centre here but left there.
    static const char* const names[3] = {" (Centre)", " (Bottom)", " (Top)"};
    return WithName(code, names);
}

QString DescribeFont(const QString& name, int size, bool bold, bool italic, bool underline)
{
    QString font = name + QStringLiteral("; ") + QString::number(size);
    if (bold)
        font += QLatin1String("; Bold");
    if (italic)
        font += QLatin1String("; Italic");
    if (underline)
        font += QLatin1String("; Underline");
    return font;
}

QString FormatPoint(int32_t x, int32_t y)
{
    return QStringLiteral(" (%1,%2)").arg(x).arg(y);
}

QString ShowControlChars(const QString& text)
{
    // The tab decides for all four characters: "a\tb\n" becomes "a{TAB}b{LF}", but "a\n" is
    // returned unchanged.
    if (!text.contains(QLatin1Char('\t')))
        return text;
    QString shown = text;
    shown.replace(QLatin1Char('\t'), QLatin1String("{TAB}"));
    shown.replace(QLatin1Char('\n'), QLatin1String("{LF}"));
    shown.replace(QLatin1Char('\v'), QLatin1String("{VT}"));
    shown.replace(QLatin1Char('\r'), QLatin1String("{CR}"));
    return shown;
}

QString CentreText(const QString& text, int width)
{
    QString centred = text;
    // The odd space falls on the right: "abc" at width 6 becomes " abc  ", with one space before
    // and two after.
    bool right = true;
    while (centred.size() < width) {
        if (right)
            centred.append(QLatin1Char(' '));
        else
            centred.prepend(QLatin1Char(' '));
        right = !right;
    }
    return centred;
}

QString FormatPictureRow(int number, int line, const QString& keyOrIndex, const QPoint (&points)[4], bool visible)
{
    // The widths are minimums, so a larger number is not cut: 7 gives "007" and 1234 stays "1234".
    // The key is joined on after the arg calls, so a "%1" inside it is not taken for a
    // placeholder.
    QString row = QStringLiteral("%1|%2|").arg(number, 3, 10, QLatin1Char('0')).arg(line, 4, 10, QLatin1Char('0')) +
                  CentreText(keyOrIndex, 10) + QLatin1Char('|');
    for (const QPoint& point : points)
        row += CentreText(FormatPoint(point.x(), point.y()), 12) + QLatin1Char('|');
    return row + (visible ? QLatin1String(" Y") : QLatin1String(" N"));
}

bool FileExists(const QString& path)
{
    if (path.isEmpty())
        return false;
    struct stat info {};
    // stat follows links, so a link to a regular file counts as a file, while a folder does not.
    return ::stat(QFile::encodeName(path).constData(), &info) == 0 && S_ISREG(info.st_mode);
}

TraceWriter::TraceWriter(QString folder) : m_folder(std::move(folder)) {}

// Defined here because the header only declares QFile, and unique_ptr needs the complete type to
// delete it.
TraceWriter::~TraceWriter() = default;

QString TraceWriter::DefaultFolder()
{
    return Win::AppDataFolder() + QStringLiteral("/Ostrel/trace");
}

void TraceWriter::Open()
{
    // Set before anything can fail, so an unsuccessful attempt is not repeated on every Write.
    m_openTried = true;
    if (m_folder.isEmpty())
        return;
    const int dir = OpenPrivateFolder(m_folder);
    if (dir < 0)
        return;
    for (int n = 1; n <= 999; ++n) {
        const QString name = QStringLiteral("%1.%2.txt").arg(QLatin1String(kBaseName)).arg(n, 3, 10, QLatin1Char('0'));
        // O_EXCL claims the name in one step, so two writers cannot end up with the same number. A
        // taken name moves on to the next; any other error ends the search.
        const int fd = ::openat(dir, QFile::encodeName(name).constData(),
                                O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (fd < 0) {
            if (errno == EEXIST)
                continue;
            break;
        }
        auto file = std::make_unique<QFile>();
        // AutoCloseHandle hands the descriptor to the QFile only if this open succeeds; otherwise
        // it must be closed here.
        if (!file->open(fd, QIODevice::WriteOnly, QFileDevice::AutoCloseHandle)) {
            ::close(fd);
            break;
        }
        m_file = std::move(file);
        m_path = m_folder + QLatin1Char('/') + name;
        m_file->write(">>> Print this file with WordPad in landscape mode <<<\r\n \r\n");
        m_file->flush();
        break;
    }
    ::close(dir);
}

void TraceWriter::Write(const QString& controlName, const QString& text, int delayMs)
{
    if (!m_openTried)
        Open();

    QString line;
    // Prefix, level and indentation belong to the start of a line, so a "[" in a continuing piece
    // opens no level.
    if (!m_lineContinues) {
        if (!controlName.isEmpty())
            line = QLatin1Char('(') + controlName + QLatin1String(")  ");
        if (text.startsWith(QLatin1Char('[')))
            ++m_depth;
        // Level 1 is not indented; each deeper level adds two spaces, so depth 3 gives four.
        for (int level = 2; level <= m_depth; ++level)
            line += QLatin1String("  ");
    }
    line += text;

    const bool continues = text.endsWith(QLatin1Char(';'));
    if (continues)
        line.chop(1);
    else
        line += QLatin1String("\r\n");
    m_lineContinues = continues;
    if (m_file) {
        m_file->write(line.toUtf8());
        m_file->flush();
    }

    // The level closes after the line is written, so an "Exit" line is indented like the "[" line
    // it ends. An unmatched "Exit" leaves the depth at 0.
    if (text.startsWith(QLatin1String("Exit")))
        m_depth = m_depth - 1 < 1 ? 0 : m_depth - 1;

    // The test also keeps a negative delay from becoming a huge unsigned one.
    if (delayMs > 0)
        QThread::msleep(static_cast<unsigned long>(delayMs));
}

}  // namespace Slb
