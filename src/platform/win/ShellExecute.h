#pragma once
#include <QString>
#include <cstdint>
#include <functional>

class QWidget;

namespace Win {

// The shell's "open" of a document or web address: the desktop's default program for it (the
// browser for an http or https address). Returns a value above 32 when the shell took it, as the
// platform's call does, or 2 (file not found) / 31 (no program) when it did not.
constexpr int32_t SE_ERR_FNF = 2;
constexpr int32_t SE_ERR_NOASSOC = 31;
constexpr int32_t SW_SHOWNORMAL = 1;
int32_t ShellExecute(QWidget* owner, const QString& verb, const QString& file, const QString& parameters = {},
                     const QString& directory = {}, int32_t showCommand = SW_SHOWNORMAL);

// Replaces what ShellExecute does (tests, the headless client): the handler gets the verb and the
// file and answers whether the shell took it. An empty handler puts the desktop back.
using ShellHandler = std::function<bool(const QString& verb, const QString& file)>;
ShellHandler SetShellHandler(ShellHandler handler);

}  // namespace Win
