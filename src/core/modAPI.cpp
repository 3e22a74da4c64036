/*
 * Runs the common file dialogs for zip files, puts windows under the mail client's main window and
 * fetches a text over HTTPS. GetSaveZip and GetOpenZip share getZip, which splits the default
 * path, builds the filter and calls CommonFileOpenSave; that turns its arguments into one request
 * for Win::GetFileName. LogPendingError after a step logs a pending error under the running
 * function's name and clears it, so the work goes on and later steps are not blamed. HttpGetText
 * checks host and path before it joins them into an address.
 */
#include "core/modAPI.h"

#include "core/ErrorTrap.h"
#include "platform/net/Http.h"
#include "platform/win/Modal.h"
#include "platform/win/WindowOwner.h"

#include <QDir>
#include <QRegularExpression>
#include <QUrl>

namespace {

const QChar kNul(u'\0');
const int32_t kDefaultReadBuffer = 2000;

// The pairs of a NUL-separated dialog filter.
QList<Win::FileFilter> parseFilter(const QString& filter)
{
    const QStringList parts = filter.split(kNul);
    QList<Win::FileFilter> filters;
    // "A", NUL, "*.a", NUL splits into "A", "*.a" and an empty rest; the bound drops that odd last
    // part, and an empty filter gives no pairs.
    for (qsizetype i = 0; i + 1 < parts.size(); i += 2) {
        if (parts[i].isEmpty() && parts[i + 1].isEmpty())
            break;  // the filter's closing NUL
        filters.append({parts[i], parts[i + 1]});
    }
    return filters;
}

QString getZip(const QString& defaultPath, const std::optional<QString>& title, bool open,
               const QString& source)
{
    int32_t flags = Win::OFN_FILEMUSTEXIST | Win::OFN_NOCHANGEDIR | Win::OFN_HIDEREADONLY;
    // Logs an error the caller left pending, so that the dialog is not blamed for it.
    LogPendingError(source);

    QString folder;
    QString fileName;
    const qsizetype slash = defaultPath.lastIndexOf(QLatin1Char('/'));
    if (slash < 0) {
        fileName = defaultPath;
    } else {
        // The slash stays with the folder: "/backup/rules.zip" gives "/backup/" and "rules.zip",
        // and a path ending in a slash gives an empty file name.
        folder = defaultPath.left(slash + 1);
        fileName = defaultPath.mid(slash + 1);
    }
    LogPendingError(source);

    const QString dialogTitle = title ? *title : QStringLiteral("Open File");
    QString filter = AddFilterItem({}, QStringLiteral("Zip files (*.zip)"), QStringLiteral("*.zip"));
    filter = AddFilterItem(filter, QStringLiteral("All files (*.*)"), QStringLiteral("*.*"));
    LogPendingError(source);

    const QString chosen = CommonFileOpenSave(&flags, folder, filter, 1, {}, fileName, dialogTitle,
                                              kOutlookMainWindowOwner, open);
    LogPendingError(source);
    const QString result = TrimAtNull(chosen);
    LogPendingError(source);
    return result;
}

bool isValidHost(const QString& host)
{
    // Dotted labels that begin and end with a letter or digit, or a bracketed address, then an
    // optional port of one to five digits. "user@host" and "host/other" fail because the pattern
    // has no place for "@" or "/".
    static const QRegularExpression pattern(
        QStringLiteral("^([A-Za-z0-9]([A-Za-z0-9-]*[A-Za-z0-9])?(\\.[A-Za-z0-9]([A-Za-z0-9-]*[A-Za-z0-9])?)*"
                       "|\\[[0-9A-Fa-f:.]+\\])(:[0-9]{1,5})?$"));
    return pattern.match(host).hasMatch();
}

bool isValidPath(const QString& path)
{
    // The leading slash ends the host part of the address, "#" would begin a fragment, and white
    // space would break up the request line. A query after "?" passes.
    static const QRegularExpression forbidden(QStringLiteral("[\\s\\x00-\\x1f\\x7f#]"));
    return path.startsWith(QLatin1Char('/')) && !path.contains(forbidden);
}

// Text from a caller shown in a log line: control characters become "?" so that it stays one line.
QString printable(QString text)
{
    for (QChar& c : text)
        if (c.unicode() < 0x20 || c.unicode() == 0x7f)
            c = QLatin1Char('?');
    return text;
}

}  // namespace

QString GetSaveZip(const QString& defaultPath, const std::optional<QString>& title)
{
    return getZip(defaultPath, title, false, QStringLiteral("API->GetSaveZip"));
}

QString GetOpenZip(const QString& defaultPath, const std::optional<QString>& title)
{
    return getZip(defaultPath, title, true, QStringLiteral("API->GetOpenZip"));
}

QString CommonFileOpenSave(int32_t* flags, const QString& initialFolder, const QString& filter,
                           int16_t filterIndex, const QString& defaultExtension,
                           const QString& fileName, const QString& dialogTitle, QWidget* owner,
                           bool open)
{
    const QString source = QStringLiteral("API->CommonFileOpenSave");
    Win::FileDialogRequest request;
    request.folder = initialFolder.isEmpty() ? QDir::currentPath() : initialFolder;
    // kOutlookMainWindowOwner is a marker and no real widget, so it must be swapped for the window
    // found before the request carries it on.
    request.owner = owner == kOutlookMainWindowOwner ? FindOutlookMainWindow() : owner;
    LogPendingError(source);

    request.save = !open;
    request.filters = parseFilter(filter);
    request.filterIndex = filterIndex;
    request.defaultExtension = defaultExtension;
    request.fileName = TrimAtNull(fileName);
    request.title = dialogTitle;
    request.flags = flags ? *flags : 0;
    LogPendingError(source);

    const QString chosen = Win::GetFileName(request);
    LogPendingError(source);

    // A cancel leaves the caller's flags untouched.
    if (chosen.isEmpty())
        return {};
    if (flags)
        *flags = request.flags;
    const QString result = TrimAtNull(chosen);
    LogPendingError(source);
    return result;
}

QString AddFilterItem(const QString& filter, const QString& description, const QString& pattern)
{
    return filter + description + kNul + pattern + kNul;
}

QString TrimAtNull(const QString& text)
{
    const qsizetype nul = text.indexOf(kNul);
    return nul < 0 ? text : text.left(nul);
}

QWidget* FindOutlookMainWindow()
{
    return Win::FindTopLevelWindowByClass(QString::fromLatin1(kOutlookWindowClass));
}

QWidget* SetFormOwnerToOutlook(QWidget* window)
{
    QWidget* outlook = FindOutlookMainWindow();
    if (!window || !outlook)
        return nullptr;
    return Win::SetWindowOwner(window, outlook);
}

QWidget* RestoreFormOwner(QWidget* window, QWidget* previousOwner)
{
    // A null from SetFormOwnerToOutlook may be passed straight on; nothing is then restored.
    if (!window || !previousOwner)
        return nullptr;
    return Win::SetWindowOwner(window, previousOwner);
}

QString HttpGetText(const QString& host, const QString& path, const QString& userName,
                    const QString& password, int32_t& bufferSize, const Net::HostResolver& resolver,
                    const std::function<bool()>& stopped)
{
    const QString source = QStringLiteral("API->HttpGetText");
    // Comes before the check below, so that a refused call also hands back 2000.
    if (bufferSize <= 0)
        bufferSize = kDefaultReadBuffer;

    if (!isValidHost(host) || !isValidPath(path)) {
        LogLine(source + QStringLiteral(": not a valid host and path: ") + printable(host + path), 0);
        return {};
    }
    Net::HttpRequest request;
    request.url = QStringLiteral("https://") + host + path;
    request.userName = userName;
    request.password = password;
    request.userAgent = QStringLiteral("Ost");
    request.http10 = true;
    request.resolver = resolver;
    request.stopped = stopped;
    const Net::HttpResponse response = Net::HttpGet(request);
    if (!response.ok) {
        LogPendingError(source);
        return {};
    }
    if (response.status != 200) {
        LogLine(source + QStringLiteral(": ") + request.url + QStringLiteral(" answered with status ")
                + QString::number(response.status), 0);
        return {};
    }
    // A negative length means none was announced and leaves bufferSize alone; one beyond INT32_MAX
    // is capped to fit the int32_t.
    if (response.contentLength >= 0)
        bufferSize = int32_t(qMin<int64_t>(response.contentLength, INT32_MAX));
    return QString::fromUtf8(response.body);
}
