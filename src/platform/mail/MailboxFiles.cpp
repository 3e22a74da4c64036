#include "platform/mail/MailImport.h"

#include "platform/err/Err.h"
#include "platform/mail/MboxSplit.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <cerrno>
#include <optional>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace Outlook {

namespace detail {

// An mbox file being read a chunk at a time, and its split so far.
struct MboxReading
{
    QString path;
    QFile file;
    MboxSplitter splitter;
};

}  // namespace detail

namespace {

using detail::IsMbox;
using detail::Line;
using detail::LineAt;
using detail::LooksLikeHeader;

// True when the first line that is not blank is a header line: a file without one (a text file, a
// picture) is no mail message, whatever its name says.
bool StartsWithHeader(const char* data, qsizetype size)
{
    qsizetype pos = 0;
    while (pos < size && (data[pos] == '\r' || data[pos] == '\n'))
        ++pos;
    const Line first = LineAt(data, size, pos);
    return LooksLikeHeader(data + first.begin, first.end - first.begin);
}

// Compares file names with runs of digits taken as numbers ("9" before "10").
bool NaturalLess(const QString& a, const QString& b)
{
    qsizetype i = 0, j = 0;
    while (i < a.size() && j < b.size()) {
        if (a[i].isDigit() && b[j].isDigit()) {
            qsizetype ei = i, ej = j;
            while (ei < a.size() && a[ei].isDigit())
                ++ei;
            while (ej < b.size() && b[ej].isDigit())
                ++ej;
            QStringView da = QStringView(a).mid(i, ei - i);
            QStringView db = QStringView(b).mid(j, ej - j);
            while (da.size() > 1 && da[0] == u'0')
                da = da.mid(1);
            while (db.size() > 1 && db[0] == u'0')
                db = db.mid(1);
            if (da.size() != db.size())
                return da.size() < db.size();
            if (const int c = da.compare(db); c != 0)
                return c < 0;
            i = ei;
            j = ej;
            continue;
        }
        if (a[i] != b[j])
            return a[i] < b[j];
        ++i;
        ++j;
    }
    if (a.size() - i != b.size() - j)
        return a.size() - i < b.size() - j;
    return a < b;
}

// The number a name opens with (up to 18 digits, leading zeros aside), which orders two names
// that open with different numbers as NaturalLess does; nullopt for any other name.
std::optional<uint64_t> LeadingNumber(const QString& name)
{
    uint64_t value = 0;
    qsizetype digits = 0, i = 0;
    for (; i < name.size() && name[i] >= u'0' && name[i] <= u'9'; ++i) {
        value = value * 10 + uint64_t(name[i].unicode() - u'0');
        if (value != 0 && ++digits > 18)
            return std::nullopt;
    }
    // A run that goes on in digits of another script is left to NaturalLess.
    if (i == 0 || (i < name.size() && name[i].isDigit()))
        return std::nullopt;
    return value;
}

// A Maildir file name without its info part (":2,FLAGS", or "!2," / ";2," where ':' is not
// allowed), which changes when a message is read and says nothing about its order.
QString MaildirKey(const QString& fileName)
{
    for (const QStringView info : {u":2,", u"!2,", u";2,"}) {
        const qsizetype at = fileName.lastIndexOf(info);
        if (at > 0)
            return fileName.left(at);
    }
    return fileName;
}

MailSource Fail(int32_t number, const QString& text)
{
    MailSource source;
    source.failure = number;
    source.problem = text;
    return source;
}

// Notes something of a folder passed over; a permission refused is the number the source names.
void PassOver(MailSource& source, const QString& what, int32_t number)
{
    source.passedOver << what;
    if (source.skipped == 0 || number == Err::PermissionDenied)
        source.skipped = number;
}

// Names, once a folder's files are all read, what of it was passed over.
void NamePassedOver(MailSource& source)
{
    if (!source.passedOver.isEmpty())
        source.problem = QStringLiteral("Passed over %1 item(s) in %2: %3")
                             .arg(source.passedOver.size())
                             .arg(source.folder, source.passedOver.join(QStringLiteral("; ")));
}

// The messages of a file's bytes (held in whole, when it is not mapped).
MailSource MessagesOfFile(const QString& path, const char* data, qint64 size, const QByteArray& whole)
{
    MailSource source;
    if (IsMbox(data, size))
        source.messages = detail::SplitMbox(data, size);
    else if (StartsWithHeader(data, size))
        source.messages = {whole.isEmpty() ? QByteArray(data, size) : whole};
    else
        return Fail(Err::InvalidFileFormat,
                    QStringLiteral("%1 is not a mail message: it does not begin with header lines.").arg(path));
    return source;
}

// Files from this size on are mapped, so that a large mbox is not held twice (file and messages);
// a smaller one (a message of a Maildir) is read, which costs less than a mapping.
constexpr qint64 kMappedFrom = 1024 * 1024;

// The whole of a small regular file in one read, with the fewest calls to the system (the files
// of a Maildir are many); nullopt when it is large, empty, not a regular file or cannot be read
// so, and QFile then reads it and names what is wrong.
std::optional<QByteArray> ReadSmallFile(const QString& path)
{
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return std::nullopt;
    std::optional<QByteArray> out;
    struct stat info;
    if (::fstat(fd, &info) == 0 && S_ISREG(info.st_mode) && info.st_size > 0 && info.st_size < kMappedFrom) {
        QByteArray bytes(qsizetype(info.st_size), Qt::Uninitialized);
        qsizetype got = 0;
        while (got < bytes.size()) {
            const ssize_t n = ::read(fd, bytes.data() + got, size_t(bytes.size() - got));
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0)
                break;
            got += n;
        }
        if (got == bytes.size())
            out = std::move(bytes);
    }
    ::close(fd);
    return out;
}

// Reads one mail file: an mbox file (split into its messages) or a single message.
MailSource ReadMailFile(const QString& path)
{
    if (const std::optional<QByteArray> small = ReadSmallFile(path))
        return MessagesOfFile(path, small->constData(), small->size(), *small);
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return Fail(Err::PermissionDenied,
                    QStringLiteral("Cannot read %1: %2").arg(path, file.errorString()));
    const qint64 size = file.size();
    if (size == 0)
        return Fail(Err::InputPastEnd, QStringLiteral("%1 is empty.").arg(path));

    QByteArray whole;
    const char* data = nullptr;
    if (uchar* mapped = size >= kMappedFrom ? file.map(0, size) : nullptr)
        data = reinterpret_cast<const char*>(mapped);
    else {
        whole = file.readAll();
        if (whole.size() != size)
            return Fail(Err::DeviceIOError,
                        QStringLiteral("Cannot read %1: %2").arg(path, file.errorString()));
        data = whole.constData();
    }
    return MessagesOfFile(path, data, size, whole);
}

// Bytes of a large mbox file read and split at a time: a slice's worth, so that neither the start
// of a delivery nor any of its slices waits for the whole of a large file.
constexpr qint64 kMboxChunk = 1024 * 1024;

// Opens a mail file given on its own: a large mbox file is read a chunk at a time (the first now,
// the rest by ReadPendingFile); any other file is read whole.
MailSource OpenMailFile(const QString& path)
{
    if (const std::optional<QByteArray> small = ReadSmallFile(path))
        return MessagesOfFile(path, small->constData(), small->size(), *small);
    auto reading = std::make_shared<detail::MboxReading>();
    reading->path = path;
    reading->file.setFileName(path);
    if (!reading->file.open(QIODevice::ReadOnly) || reading->file.size() == 0)
        return ReadMailFile(path);
    const QByteArray first = reading->file.read(kMboxChunk);
    // A large single message is read whole, and so is a start the first chunk does not settle
    // (line ends only, or "From " cut by its end).
    if (!IsMbox(first.constData(), first.size()))
        return ReadMailFile(path);
    MailSource source;
    reading->splitter.feed(first.constData(), first.size(), source.messages);
    source.mbox = std::move(reading);
    return source;
}

// Splits the next chunk of the mbox file being read; at its end, its last message.
void ReadMboxChunk(MailSource& source)
{
    detail::MboxReading& reading = *source.mbox;
    const QByteArray chunk = reading.file.read(kMboxChunk);
    if (!chunk.isEmpty()) {
        reading.splitter.feed(chunk.constData(), chunk.size(), source.messages);
        return;
    }
    if (reading.file.error() != QFileDevice::NoError) {
        source.skipped = Err::DeviceIOError;
        source.problem = QStringLiteral("Cannot read %1: %2").arg(reading.path, reading.file.errorString());
    }
    reading.splitter.finish(source.messages);
    source.mbox.reset();
}

// True when the file begins as an mbox file does (a file that cannot be read counts, so that it is
// tried and named as unreadable).
bool LooksLikeMbox(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return true;
    const QByteArray start = file.read(1024);
    return IsMbox(start.constData(), start.size());
}

// The names of a folder's files (regular files and links to them, hidden ones left out), as the
// folder lists them. The type the folder gives each name spares a look at each file but links, so
// that a hundred thousand names cost little more than reading them.
QStringList FileNames(const QString& folder)
{
    QStringList names;
    DIR* dir = opendir(QFile::encodeName(folder).constData());
    if (!dir)
        return names;
    while (const dirent* entry = readdir(dir)) {
        if (entry->d_name[0] == '.')
            continue;
        bool file = entry->d_type == DT_REG;
        if (entry->d_type == DT_LNK || entry->d_type == DT_UNKNOWN) {
            struct stat info;
            file = fstatat(dirfd(dir), entry->d_name, &info, 0) == 0 && S_ISREG(info.st_mode);
        }
        if (file)
            names << QFile::decodeName(entry->d_name);
    }
    closedir(dir);
    return names;
}

// Lists a Maildir folder (cur/ and new/, by delivery time) or a plain folder of .eml and mbox
// files (by file name) into the source's pending files, reading none of them. Everything passed
// over is noted, with the reason; a folder of nothing but such things fails at once.
MailSource ListMailFolder(const QString& path)
{
    const QDir dir(path);
    const bool maildir = QFileInfo(dir.filePath(QStringLiteral("cur"))).isDir() ||
                         QFileInfo(dir.filePath(QStringLiteral("new"))).isDir();
    struct Entry
    {
        QString key;
        QString path;
        std::optional<uint64_t> lead = LeadingNumber(key);  // orders most Maildir names at once
    };
    QList<Entry> entries;
    MailSource source;
    source.folder = path;
    if (maildir) {
        for (const QString& sub : {QStringLiteral("cur"), QStringLiteral("new")}) {
            const QFileInfo folderInfo(dir.filePath(sub));
            if (!folderInfo.isDir())
                continue;
            if (!folderInfo.isReadable() || !folderInfo.isExecutable()) {
                PassOver(source, QStringLiteral("%1/ (the folder cannot be read)").arg(sub), Err::PermissionDenied);
                continue;
            }
            const QString folder = folderInfo.absoluteFilePath() + QLatin1Char('/');
            for (const QString& name : FileNames(folder))
                entries << Entry{MaildirKey(name), folder + name};
        }
    } else {
        if (!QFileInfo(path).isReadable())
            return Fail(Err::PermissionDenied, QStringLiteral("The folder %1 cannot be read.").arg(path));
        const QFileInfoList all = dir.entryInfoList(
            QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden, QDir::Name);
        for (const QFileInfo& file : all) {
            if (file.isDir())
                PassOver(source, file.fileName() + QStringLiteral("/ (a folder; only its own files are read)"),
                         Err::FileNotFound);
            else if (file.suffix().compare(QStringLiteral("eml"), Qt::CaseInsensitive) == 0 ||
                     LooksLikeMbox(file.absoluteFilePath()))
                entries << Entry{file.fileName(), file.absoluteFilePath()};
            else
                PassOver(source, file.fileName() + QStringLiteral(" (not an .eml or mbox file)"), Err::FileNotFound);
        }
        if (entries.isEmpty() && source.passedOver.isEmpty())
            return Fail(Err::FileNotFound, QStringLiteral("The folder %1 holds no mail files.").arg(path));
    }
    // Equal keys keep the order of their paths: cur/ before new/, then by name.
    std::sort(entries.begin(), entries.end(), [](const Entry& a, const Entry& b) {
        if (a.lead && b.lead && *a.lead != *b.lead)
            return *a.lead < *b.lead;
        if (NaturalLess(a.key, b.key))
            return true;
        return !NaturalLess(b.key, a.key) && a.path < b.path;
    });
    source.pending.reserve(entries.size());
    for (const Entry& entry : entries)
        source.pending << entry.path;
    if (source.pending.isEmpty())
        NamePassedOver(source);
    return source;
}

}  // namespace

MailSource OpenMailSource(const QString& path)
{
    const QFileInfo info(path);
    if (path.isEmpty() || !info.exists())
        return Fail(Err::FileNotFound, QStringLiteral("Mail source not found: %1").arg(path));
    if (info.isDir())
        return ListMailFolder(info.absoluteFilePath());
    return OpenMailFile(info.absoluteFilePath());
}

void ReadPendingFile(MailSource& source)
{
    if (source.mbox) {
        ReadMboxChunk(source);
        return;
    }
    if (source.pending.isEmpty())
        return;
    const QString path = source.pending.takeFirst();
    MailSource file = ReadMailFile(path);
    if (file.failure != 0)
        PassOver(source, QStringLiteral("%1 (%2)").arg(QFileInfo(path).fileName(), file.problem), file.failure);
    else
        source.messages << file.messages;
    if (source.pending.isEmpty())
        NamePassedOver(source);
}

MailSource ReadMailSource(const QString& path)
{
    MailSource source = OpenMailSource(path);
    while (source.moreToRead())
        ReadPendingFile(source);
    // A folder of which nothing could be read fails as a whole.
    if (source.messages.isEmpty() && source.skipped != 0)
        return Fail(source.skipped, source.problem);
    return source;
}

}  // namespace Outlook
