/*
 * Opens a document or web address through Qt's desktop services, or asks an installed handler
 * instead. The handler sits in one process-wide slot, read at each call.
 */
#include "platform/win/ShellExecute.h"

#include <QDesktopServices>
#include <QFileInfo>
#include <QUrl>

namespace Win {

namespace {

ShellHandler& installedHandler()
{
    static ShellHandler handler;
    return handler;
}

}  // namespace

ShellHandler SetShellHandler(ShellHandler handler)
{
    // A moved-from std::function has an unspecified value, so the slot is assigned right after.
    ShellHandler previous = std::move(installedHandler());
    installedHandler() = std::move(handler);
    return previous;
}

int32_t ShellExecute(QWidget* /*owner*/, const QString& verb, const QString& file, const QString& /*parameters*/,
                     const QString& /*directory*/, int32_t /*showCommand*/)
{
    const QString how = verb.isEmpty() ? QStringLiteral("open") : verb;
    if (file.isEmpty())
        return SE_ERR_FNF;
    // Working on a copy lets the handler replace itself while it runs. It is asked before the verb
    // check, so it sees other verbs too.
    if (const ShellHandler handler = installedHandler())
        return handler(how, file) ? 33 : SE_ERR_NOASSOC;
    if (how.compare(QLatin1String("open"), Qt::CaseInsensitive) != 0)
        return SE_ERR_NOASSOC;
    // A path that exists opens as a file; anything else is taken as an address.
    const QUrl url = QFileInfo::exists(file) ? QUrl::fromLocalFile(file) : QUrl(file, QUrl::StrictMode);
    if (!url.isValid())
        return SE_ERR_FNF;
    return QDesktopServices::openUrl(url) ? 33 : SE_ERR_NOASSOC;
}

}  // namespace Win
