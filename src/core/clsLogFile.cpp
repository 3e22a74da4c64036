#include "core/clsLogFile.h"

#include "platform/err/Err.h"
#include "platform/registry/Registry.h"
#include "platform/win/Clock.h"
#include "platform/win/ComputerName.h"
#include "platform/win/ControlText.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QRegularExpression>

#include <dlfcn.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include <algorithm>
#include <limits>
#include <optional>

namespace {

const QString kLoggingKey = QStringLiteral("SOFTWARE\\Norvale\\Ostrel\\Logging");
const char* const kRotatedInfix = " Log ending ";
const int kListBoxKeep = 100;
// Held lines are written once they fill this much, as a buffered file would, so that a long tick
// neither holds many lines back from the file nor from a kill.
const qsizetype kHeldBytes = 8192;

// The time a log line starts with, "dd/MM/yyyy hh:mm:ss", as QDateTime::toString writes it, built
// digit by digit: a filed message writes a line, and the general formatter costs more than the rest
// of the line.
QString LineTime(const QDateTime& when)
{
    const QDate date = when.date();
    const QTime time = when.time();
    if (date.year() < 1000 || date.year() > 9999)
        return when.toString(QStringLiteral("dd/MM/yyyy hh:mm:ss"));
    char16_t text[] = u"00/00/0000 00:00:00";
    const auto put = [&text](int at, int value, int digits) {
        for (int i = digits - 1; i >= 0; --i, value /= 10)
            text[at + i] = char16_t(u'0' + value % 10);
    };
    put(0, date.day(), 2);
    put(3, date.month(), 2);
    put(6, date.year(), 4);
    put(11, time.hour(), 2);
    put(14, time.minute(), 2);
    put(17, time.second(), 2);
    return QString(reinterpret_cast<const QChar*>(text), 19);
}

// ---- Logging settings --------------------------------------------------------------------------
// The log keeps its own registry key. Values are REG_SZ text; a missing key or value reads as
// empty text.

QString readSetting(const QString& name)
{
    const QString text = Registry::ReadString(Registry::HKEY_CURRENT_USER, kLoggingKey, name);
    return text.size() > 254 ? QString() : text;
}

// Failures are silent: the property in memory keeps the new value.
void writeSetting(const QString& name, const QString& value)
{
    Registry::WriteString(Registry::HKEY_CURRENT_USER, kLoggingKey, name, value);
}

// A number setting: empty text keeps the default, text that is not a 32-bit integer reads as 0.
int32_t readNumberSetting(const QString& name, int32_t defaultValue)
{
    const QString text = readSetting(name).trimmed();
    if (text.isEmpty())
        return defaultValue;
    bool ok = false;
    const int32_t value = text.toInt(&ok, 10);
    return ok ? value : 0;
}

// A boolean setting: "true" or "false" in any case; anything else keeps the default.
bool readBooleanSetting(const QString& name, bool defaultValue)
{
    const QString text = readSetting(name).toLower();
    if (text == QLatin1String("true"))
        return true;
    if (text == QLatin1String("false"))
        return false;
    return defaultValue;
}

// ---- Files -------------------------------------------------------------------------------------

// The folder of the binary this code was linked into (the add-in library, or a test program).
QString loadedFromFolder()
{
    Dl_info info{};
    if (dladdr(reinterpret_cast<const void*>(&loadedFromFolder), &info) != 0 && info.dli_fname)
        return QFileInfo(QString::fromLocal8Bit(info.dli_fname)).absolutePath();
    return QDir::currentPath();
}

QString joinFolder(const QString& folder, const QString& name)
{
    if (folder.endsWith('/'))
        return folder + name;
    return folder + '/' + name;
}

// The time stamp of a rotated file's name, "dd-mm-yy hh.mm.ss", or nothing when the rest of the
// name after the prefix is not one.
std::optional<QDateTime> rotatedStamp(const QString& rest)
{
    static const QRegularExpression pattern(
        QStringLiteral("^(\\d{2})-(\\d{2})-(\\d{2}) (\\d{2})\\.(\\d{2})\\.(\\d{2})\\.log$"));
    const QRegularExpressionMatch match = pattern.match(rest);
    if (!match.hasMatch())
        return std::nullopt;
    const QDate date(2000 + match.captured(3).toInt(), match.captured(2).toInt(),
                     match.captured(1).toInt());
    const QTime time(match.captured(4).toInt(), match.captured(5).toInt(),
                     match.captured(6).toInt());
    if (!date.isValid() || !time.isValid())
        return std::nullopt;
    return QDateTime(date, time, Qt::UTC);  // only compared, so daylight saving plays no part
}

}  // namespace

clsLogFile::~clsLogFile()
{
    Flush();
    closeFile();
}

clsLogHold::clsLogHold(clsLogFile* log) : m_log(log)
{
    if (m_log)
        ++m_log->m_holds;
}

clsLogHold::~clsLogHold()
{
    if (m_log && --m_log->m_holds == 0)
        m_log->Flush();
}

clsLogFile::clsLogFile()
{
    Err::Preserve keepCallersError;
    ReadSettings();
    m_path = loadedFromFolder();
    m_fileName = QStringLiteral("Ostrel");
    m_maxTotalFileSize = readNumberSetting("MaxTotalSize", 52428800);
    m_maxFileSize = readNumberSetting("MaxFileSize", 1048576);
}

int16_t clsLogFile::LogDetailLevel() const { return m_logDetailLevel; }

void clsLogFile::setLogDetailLevel(int16_t level)
{
    m_logDetailLevel = level;
    writeSetting("Level", QString::number(level));
}

bool clsLogFile::LogNetworkName() const { return m_logNetworkName; }
void clsLogFile::setLogNetworkName(bool on) { m_logNetworkName = on; }

int32_t clsLogFile::MaxFileSize() const { return m_maxFileSize; }

void clsLogFile::setMaxFileSize(int32_t bytes)
{
    m_maxFileSize = bytes;
    writeSetting("MaxFileSize", QString::number(bytes));
}

int32_t clsLogFile::MaxTotalFileSize() const { return m_maxTotalFileSize; }

void clsLogFile::setMaxTotalFileSize(int32_t bytes)
{
    m_maxTotalFileSize = bytes;
    writeSetting("MaxTotalSize", QString::number(bytes));
}

QObject* clsLogFile::ListBoxControl() const { return m_listBox.data(); }

void clsLogFile::setListBoxControl(QObject* control)
{
    if (!control)
        m_listBox.clear();
    else if (auto* list = qobject_cast<QListWidget*>(control))
        m_listBox = list;
}

QObject* clsLogFile::TextBoxControl() const { return m_textBox.data(); }

void clsLogFile::setTextBoxControl(QObject* control)
{
    if (auto* box = qobject_cast<QLineEdit*>(control))
        m_textBox = box;
}

QObject* clsLogFile::panelControl() const { return m_panel.data(); }

void clsLogFile::setPanelControl(QObject* control)
{
    if (auto* panel = qobject_cast<QLabel*>(control))
        m_panel = panel;
}

QString clsLogFile::path() const { return m_path; }
void clsLogFile::setPath(const QString& folder)
{
    Flush();
    m_path = folder;
    m_cannotWriteSaid = false;
    closeFile();
}
QString clsLogFile::FileName() const { return m_fileName; }
void clsLogFile::setFileName(const QString& baseName)
{
    Flush();
    m_fileName = baseName;
    m_cannotWriteSaid = false;
    closeFile();
}
void clsLogFile::ReadSettings()
{
    Err::Preserve keepCallersError;
    m_loggingEnabled = readBooleanSetting("Enabled", true);
    const int32_t level = readNumberSetting("Level", 0);
    if (level >= std::numeric_limits<int16_t>::min() && level <= std::numeric_limits<int16_t>::max())
        m_logDetailLevel = static_cast<int16_t>(level);
}

QList<UserSetting> clsLogFile::Settings(bool enabled, int16_t level)
{
    // The log's key is the settings' section "Logging".
    return {{QStringLiteral("Logging"), QStringLiteral("Enabled"), enabled ? QStringLiteral("True") : QStringLiteral("False")},
            {QStringLiteral("Logging"), QStringLiteral("Level"), QString::number(level)}};
}

bool clsLogFile::LoggingEnabled() const { return m_loggingEnabled; }

void clsLogFile::setLoggingEnabled(bool on)
{
    m_loggingEnabled = on;
    writeSetting("Enabled", on ? QStringLiteral("True") : QStringLiteral("False"));
}

QString clsLogFile::FullFilename() const { return joinFolder(m_path, m_fileName + ".log"); }

void clsLogFile::AddErrorLog(const QString& source, bool clearError)
{
    if (!m_loggingEnabled) {
        Err::Clear();
        return;
    }
    QString line;
    if (!source.isEmpty()) {
        line = source;
        if (!source.endsWith(' '))
            line += QStringLiteral(": ");
    }
    line += Err::Description() + '(' + QString::number(Err::Number()) + ')';
    if (clearError)
        Err::Clear();
    AddLog(line, 0);
    Flush();
}

void clsLogFile::AddLog(const QString& text, int16_t level)
{
    if (level > m_logDetailLevel || !m_loggingEnabled)
        return;
    // The log never disturbs its caller's error: whatever happens here, the caller finds its
    // current error as it left it.
    Err::Preserve keepCallersError;

    QString message = text;
    while (message.endsWith('\r') || message.endsWith('\n'))
        message.chop(1);
    message = Win::EscapeControls(message);

    const QDateTime now = Win::Now();

    if (QListWidget* list = m_listBox.data()) {
        if (list->count() > kListBoxKeep)
            delete list->takeItem(list->count() - 1);
        list->insertItem(0, now.toString(QStringLiteral("hh:mm:ss")) + ' ' + message);
    }
    if (QLabel* panel = m_panel.data())
        panel->setText(message);
    if (QLineEdit* box = m_textBox.data())
        box->setText(message);

    QString line = LineTime(now) + QStringLiteral("   ");
    if (m_logNetworkName)
        line += Win::ComputerName().leftJustified(15, ' ', false) + QStringLiteral("   ");
    line += message;

    m_pending += line.toLocal8Bit();
    m_pending += "\r\n";
    if (m_holds == 0 || m_pending.size() >= kHeldBytes)
        Flush();
}

void clsLogFile::Flush()
{
    if (m_pending.isEmpty())
        return;
    Err::Preserve keepCallersError;
    writePending();
    m_pending.clear();  // lines that could not be written are not held for ever
}

void clsLogFile::writePending()
{
    if (!openFile())
        return sayCannotWrite(errno);
    rotateAndPurge(Win::Now());
    if (m_fd < 0 && !openFile())  // rotated: a new file
        return sayCannotWrite(errno);
    const char* data = m_pending.constData();
    qsizetype left = m_pending.size();
    while (left > 0) {
        const ssize_t written = ::write(m_fd, data, static_cast<size_t>(left));
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0) {
            const int error = written < 0 ? errno : ENOSPC;
            closeFile();  // the next lines open the file afresh
            return sayCannotWrite(error);
        }
        data += written;
        left -= written;
        m_fileBytes += written;
    }
}

void clsLogFile::sayCannotWrite(int error)
{
    if (m_cannotWriteSaid)
        return;
    m_cannotWriteSaid = true;
    const QString text = QStringLiteral("Ostrel: the log file %1 cannot be written (%2); its lines are lost\n")
                             .arg(Win::EscapeControls(FullFilename()), QString::fromLocal8Bit(std::strerror(error)));
    std::fputs(text.toLocal8Bit().constData(), stderr);
    std::fflush(stderr);
}

// The log file stays open between lines. It is opened again when its name changed (closeFile) or
// when it was deleted meanwhile, so that the next line starts a new file as it would have when
// each line opened the file; its size is read once at opening and then counted in memory.
bool clsLogFile::openFile()
{
    if (m_fd >= 0) {
        struct stat info{};
        if (::fstat(m_fd, &info) == 0 && info.st_nlink > 0)
            return true;
        closeFile();
    }
    const QByteArray name = QFile::encodeName(FullFilename());
    m_fd = ::open(name.constData(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0666);
    if (m_fd < 0)
        return false;
    struct stat info{};
    m_fileBytes = ::fstat(m_fd, &info) == 0 ? info.st_size : 0;
    return true;
}

void clsLogFile::closeFile()
{
    if (m_fd >= 0)
        ::close(m_fd);
    m_fd = -1;
    m_fileBytes = 0;
}

// Past MaxFileSize the current file is renamed to "<FileName> Log ending dd-mm-yy hh.mm.ss.log"
// and old rotated files are purged; the line being written then starts a new file.
void clsLogFile::rotateAndPurge(const QDateTime& now)
{
    if (m_maxFileSize <= 0 || m_fileBytes <= m_maxFileSize)
        return;
    const QString rotated = joinFolder(
        m_path, m_fileName + kRotatedInfix + now.toString(QStringLiteral("dd-MM-yy hh.mm.ss"))
                    + QStringLiteral(".log"));
    closeFile();
    if (QFile::rename(FullFilename(), rotated))
        purge();
}

// Deletes rotated files, oldest first by the time stamp in their names, until the rotated files
// together are no larger than MaxTotalFileSize.
void clsLogFile::purge()
{
    if (m_maxTotalFileSize == 0)
        return;
    const QString prefix = m_fileName + kRotatedInfix;

    struct Rotated
    {
        QString fullPath;
        QString name;
        std::optional<QDateTime> stamp;
        qint64 size;
    };
    std::vector<Rotated> files;
    qint64 total = 0;
    const QFileInfoList entries = QDir(m_path).entryInfoList(QDir::Files | QDir::Hidden | QDir::System);
    for (const QFileInfo& entry : entries) {
        const QString name = entry.fileName();
        if (!name.startsWith(prefix, Qt::CaseSensitive))
            continue;
        files.push_back({entry.absoluteFilePath(), name, rotatedStamp(name.mid(prefix.size())),
                         entry.size()});
        total += entry.size();
    }
    if (total < m_maxTotalFileSize)
        return;

    // Oldest first. A name whose stamp cannot be read counts as older than any stamped one; ties
    // fall back to the name without regard to case.
    std::sort(files.begin(), files.end(), [](const Rotated& a, const Rotated& b) {
        if (a.stamp.has_value() != b.stamp.has_value())
            return !a.stamp.has_value();
        if (a.stamp && *a.stamp != *b.stamp)
            return *a.stamp < *b.stamp;
        return a.name.compare(b.name, Qt::CaseInsensitive) < 0;
    });

    for (auto it = files.begin(); it != files.end() && total > m_maxTotalFileSize; ++it) {
        total -= it->size;
        QFile file(it->fullPath);
        if (!file.remove()) {
            // A read-only file is deleted too.
            file.setPermissions(file.permissions() | QFileDevice::WriteOwner | QFileDevice::WriteUser);
            file.remove();
        }
    }
}
