/*
 * Provides SQL text escaping, the data folder path, address handling and the mail client's version
 * number. The quoting helpers build on one escaping function, so a change there reaches literals
 * and LIKE values alike. The version number is kept in a file-level variable after its first
 * successful read. Folder creation and the version read clear the current error, so their callers
 * see only the returned value.
 */
#include "core/modHelpers.h"

#include "core/FileHandler.h"
#include "core/modGlobals.h"
#include "platform/err/Err.h"
#include "platform/outlook/Application.h"
#include "platform/win/Folders.h"

#include <QDir>

#include <limits>
#include <optional>

namespace {

// 0 stands for "not known yet"; only values from 1 up are treated as kept.
int16_t g_outlookMajorVersion = 0;

// The running mail client's version text, or nothing when it cannot be asked.
std::optional<QString> outlookVersionText()
{
    if (!gOutlook)
        return std::nullopt;
    Err::Attempt attempt;  // only a failure of asking counts
    const QString version = gOutlook->Version();
    if (attempt.Failed())
        return std::nullopt;
    return version;
}

}  // namespace

QString SQLEscapeString(const QString& text, bool forLike)
{
    QString result = text;
    // Quotes are doubled in both forms, before any bracket is added.
    result.replace(QLatin1String("'"), QLatin1String("''"));
    if (!forLike)
        return result;
    // Every "[" first becomes a marker so that the brackets added around "]" are not escaped again.
    result.replace(QLatin1String("["), QLatin1String("[[^^"));
    // Traced for "[x]": the marker step gives "[[^^x]", this one "[[^^x[]]", and the next
    // "[[]x[]]".
    result.replace(QLatin1String("]"), QLatin1String("[]]"));
    result.replace(QLatin1String("[[^^"), QLatin1String("[[]"));
    // The remaining wildcards must follow the bracket steps, or the brackets added here would be
    // escaped too.
    result.replace(QLatin1String("%"), QLatin1String("[%]"));
    result.replace(QLatin1String("_"), QLatin1String("[_]"));
    result.replace(QLatin1String("?"), QLatin1String("[?]"));
    result.replace(QLatin1String("#"), QLatin1String("[#]"));
    return result;
}

QString SQLLikeText(const QString& text)
{
    // Escaping leaves quotes only in pairs, so halving them restores the input: "''" becomes
    // "''''" and then "''" again.
    return SQLEscapeString(text, true).replace(QStringLiteral("''"), QStringLiteral("'"));
}

QString GetAppDataFolder()
{
    const QString folder = Win::AppDataFolder() + QStringLiteral("/Ostrel");
    EnsureFolderExists(folder);
    // The path is returned whether or not the folder could be created; no error is left for the
    // caller.
    Err::Clear();
    return folder;
}

QString GetEmailDomain(const QString& address)
{
    const int at = address.indexOf('@');
    return at < 0 ? QString() : address.mid(at);
}

int16_t GetOutlookMajorVersion()
{
    if (g_outlookMajorVersion >= 1)
        return g_outlookMajorVersion;
    const std::optional<QString> version = outlookVersionText();
    if (version) {
        const int dot = version->indexOf('.');
        // Version text without a dot is not accepted, and the number stays 0.
        if (dot >= 0) {
            bool ok = false;
            const int major = version->left(dot).trimmed().toInt(&ok);
            // Checked as an int first, because narrowing an out-of-range number would keep a wrong
            // version.
            if (ok && major >= std::numeric_limits<int16_t>::min()
                && major <= std::numeric_limits<int16_t>::max())
                g_outlookMajorVersion = static_cast<int16_t>(major);
        }
    }
    // Reached only when nothing was kept; a call answered from the kept number leaves a pending
    // error alone.
    Err::Clear();
    return g_outlookMajorVersion;
}

void ResetOutlookMajorVersionCache() { g_outlookMajorVersion = 0; }

QString MaskForLog(const QString& address) { return address; }

QString GetWindowsFolder() { return QStringLiteral("/usr"); }

QString SQLQuoted(const QString& text)
{
    return QLatin1Char('\'') + SQLEscapeString(text) + QLatin1Char('\'');
}
