#pragma once
#include <QString>
#include <QStringList>
#include <cstdint>
#include <functional>

class QWidget;

namespace Win {

// What the program asks of the desktop: open a document or web address with the user's chosen
// program ("open"), or start a program with its arguments ("run"), in a normal window.
struct ShellRequest
{
    QString verb;           // "open" or "run"
    QString target;         // the document, address or program
    QStringList arguments;  // "run" only; each passed as it stands, no shell involved
};

// Opens target with the desktop's handler for it. True when the handler was started.
bool ShellOpen(const QString& target);
// Starts program with its arguments, detached. True when it started.
bool ShellRun(const QString& program, const QStringList& arguments = {});

// The platform's form of "open": a value above 32 when the desktop took it, else 2 (file not
// found: no file given) or 31 (no program for it, or a verb other than "open").
constexpr int32_t SE_ERR_FNF = 2;
constexpr int32_t SE_ERR_NOASSOC = 31;
constexpr int32_t SW_SHOWNORMAL = 1;
int32_t ShellExecute(QWidget* owner, const QString& verb, const QString& file, const QString& parameters = {},
                     const QString& directory = {}, int32_t showCommand = SW_SHOWNORMAL);

// Tests and the headless client take the requests instead of the desktop: the handler answers whether it "started".
// Returns the handler it replaced; an empty handler puts the desktop back.
using ShellHandler = std::function<bool(const ShellRequest&)>;
ShellHandler SetShellHandler(ShellHandler handler);

}  // namespace Win
