#include "core/FileHandler.h"

#include "platform/err/Err.h"
#include "platform/win/Folders.h"
#include "platform/win/TickCount.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QPointer>
#include <QProcess>

namespace {
const QString kApplicationTitle = QStringLiteral("Ostrel");
const int kTempFolderLimit = 512;
const int kPollMilliseconds = 20;
}  // namespace

QString GetPathPrefix(const QString& path, int16_t n)
{
    int from = 0;
    for (int found = 0; n >= 0; ++found) {
        const int at = path.indexOf('/', from);
        if (at < 0)
            return path;
        if (found == n)
            return path.left(at);
        from = at + 1;
    }
    return path;
}

void EnsureFolderExists(const QString& path)
{
    if (path.isEmpty())
        return;
    // Level 0 of an absolute path is the root, which is never created; a relative path's first
    // part is an ordinary folder.
    int16_t level = QDir::isAbsolutePath(path) ? 1 : 0;
    while (!QFileInfo(path).isDir() && level < INT16_MAX) {
        const QString prefix = GetPathPrefix(path, level);
        if (!prefix.isEmpty() && !QFileInfo(prefix).isDir() && !QDir().mkdir(prefix))
            break;
        ++level;
    }
    Err::Clear();
}

QString GetLastPathPart(const QString& text, const QString& separator)
{
    if (separator.isEmpty())
        return text;
    QString rest = text;
    if (rest.endsWith(separator))
        rest.chop(separator.size());
    for (int at = rest.indexOf(separator); at >= 0; at = rest.indexOf(separator))
        rest.remove(0, at + separator.size());
    return rest;
}

QString GetTempFolder() { return Win::TempFolder(); }

QString MakeTempFileName(QString& prefix)
{
    Err::Attempt attempt;  // a refusal gives empty text and is not passed on
    if (prefix.isEmpty())
        prefix = kApplicationTitle.left(3);
    const QString folder = Win::TempFolder();
    if (folder.isEmpty() || folder.size() >= kTempFolderLimit)
        return {};
    return Win::CreateUniqueTempFile(folder, prefix);
}

bool ShellAndWait(const QString& program, const QStringList& arguments, int32_t timeoutSeconds)
{
    Err::Attempt attempt;  // what runs while we wait passes no failure on to our caller
    // The process object outlives a wait that ends early, so the program is not killed with it; it
    // deletes itself once the program has finished.
    auto* process = new QProcess;
    process->setProgram(program);
    process->setArguments(arguments);
    process->setStandardInputFile(QProcess::nullDevice());
    process->setStandardOutputFile(QProcess::nullDevice());
    process->setStandardErrorFile(QProcess::nullDevice());
    process->start(QIODevice::NotOpen);
    if (!process->waitForStarted()) {
        delete process;
        return false;
    }
    QObject::connect(process, &QProcess::finished, process, &QObject::deleteLater);
    // processEvents() may carry out that deletion while we still wait here.
    const QPointer<QProcess> alive(process);

    const uint64_t limit = timeoutSeconds > 0 ? uint64_t(timeoutSeconds) * 1000 : 0;
    uint64_t elapsed = 0;
    uint32_t last = Win::GetTickCount();
    for (;;) {
        const bool running = process->state() != QProcess::NotRunning;
        QCoreApplication::processEvents();
        if (!alive || !running || timeoutSeconds < 0)
            break;
        const uint32_t tick = Win::GetTickCount();
        elapsed += uint32_t(tick - last);  // modulo 2^32, so the counter's wrap does no harm
        last = tick;
        if (limit != 0 && elapsed > limit)
            break;
        process->waitForFinished(kPollMilliseconds);
    }
    if (alive && alive->state() == QProcess::NotRunning)
        delete process;
    return true;
}
