/*
 * Hands requests to open a document or address, or to start a program, to an installed handler or,
 * when the slot is empty, to the desktop through Qt. The entry points build a request and pass it
 * through dispatch, which reads the single process-wide slot at each call, so a newly set handler
 * takes effect from the next request.
 */
#include "platform/win/Shell.h"

#include <QDesktopServices>
#include <QFileInfo>
#include <QProcess>
#include <QUrl>

namespace Win {

namespace {

ShellHandler& handlerSlot()
{
    static ShellHandler handler;
    return handler;
}

bool desktop(const ShellRequest& request)
{
    if (request.target.isEmpty())
        return false;
    if (request.verb == QLatin1String("run"))
        return QProcess::startDetached(request.target, request.arguments);
    // A path is opened as a local file; anything with a scheme as the address it is.
    const QFileInfo file(request.target);
    // An absolute path counts as a file even if it is missing, so the drive letter of C:\a.txt is
    // not parsed as a scheme.
    const QUrl url = file.isAbsolute() || file.exists() ? QUrl::fromLocalFile(request.target)
                                                        : QUrl(request.target, QUrl::StrictMode);
    return url.isValid() && QDesktopServices::openUrl(url);
}

bool dispatch(const ShellRequest& request)
{
    const ShellHandler& handler = handlerSlot();
    return handler ? handler(request) : desktop(request);
}

}  // namespace

bool ShellOpen(const QString& target) { return dispatch({QStringLiteral("open"), target, {}}); }

bool ShellRun(const QString& program, const QStringList& arguments)
{
    return dispatch({QStringLiteral("run"), program, arguments});
}

int32_t ShellExecute(QWidget* /*owner*/, const QString& verb, const QString& file, const QString& /*parameters*/,
                     const QString& /*directory*/, int32_t /*showCommand*/)
{
    if (file.isEmpty())
        return SE_ERR_FNF;
    // An empty verb means open, and case is ignored.
    if (!verb.isEmpty() && verb.compare(QLatin1String("open"), Qt::CaseInsensitive) != 0)
        return SE_ERR_NOASSOC;
    return ShellOpen(file) ? 33 : SE_ERR_NOASSOC;
}

ShellHandler SetShellHandler(ShellHandler handler) { return std::exchange(handlerSlot(), std::move(handler)); }

}  // namespace Win
