#pragma once
#include <QString>
#include <QStringList>
#include <functional>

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

// Tests take the requests instead of the desktop: the handler answers whether it "started".
// Returns the handler it replaced; an empty handler puts the desktop back.
using ShellHandler = std::function<bool(const ShellRequest&)>;
ShellHandler SetShellHandler(ShellHandler handler);

}  // namespace Win
