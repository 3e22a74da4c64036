#pragma once
#include <QString>
#include <cstdint>
#include <optional>

#include "platform/net/Resolver.h"

class QWidget;

// The common open and save dialogs for zip files, dialog filters, the owner of the system's
// windows, and fetching a text over HTTPS. No function keeps state between calls.

// The window class of the mail client's main window.
inline constexpr char kOutlookWindowClass[] = "rctrl_renwnd32";

// Passed as the owner of a file dialog: the mail client's main window (none when it is not found).
QWidget* const kOutlookMainWindowOwner = reinterpret_cast<QWidget*>(intptr_t(-1));

// The save dialog for a zip file, in the folder of defaultPath with its file name filled in.
// Without a title the dialog is titled "Open File"; an empty title leaves the dialog's own.
// Returns the chosen path, empty text when cancelled.
QString GetSaveZip(const QString& defaultPath = {}, const std::optional<QString>& title = std::nullopt);
// The open dialog for a zip file; otherwise as GetSaveZip.
QString GetOpenZip(const QString& defaultPath = {}, const std::optional<QString>& title = std::nullopt);

// Shows the open (open true) or save dialog. filter is made with AddFilterItem; filterIndex counts
// from 1; an empty initialFolder is the current folder; owner is a window, null for none, or
// kOutlookMainWindowOwner. flags are OFN_ values (platform/win/Modal.h) and are handed back when
// a file was chosen. Returns the chosen path, empty text when cancelled.
QString CommonFileOpenSave(int32_t* flags, const QString& initialFolder, const QString& filter,
                           int16_t filterIndex, const QString& defaultExtension,
                           const QString& fileName, const QString& dialogTitle, QWidget* owner,
                           bool open);

// filter + description + NUL + pattern + NUL.
QString AddFilterItem(const QString& filter, const QString& description, const QString& pattern);

// The text before the first NUL character; the whole text when it holds none.
QString TrimAtNull(const QString& text);

// The mail client's main window: the first top-level window of class kOutlookWindowClass; null
// when there is none.
QWidget* FindOutlookMainWindow();

// Makes the mail client's main window the owner of window and returns the owner it replaced;
// null, with nothing changed, when the main window is not found. Called when a window of the
// system loads; the result is kept for RestoreFormOwner.
QWidget* SetFormOwnerToOutlook(QWidget* window);

// Gives window back the owner SetFormOwnerToOutlook returned and returns the owner it replaced;
// with a null previous owner nothing changes and the result is null. Called when the window closes.
QWidget* RestoreFormOwner(QWidget* window, QWidget* previousOwner);

// Fetches https://host/path (host may carry ":port") with HTTP/1.0 and the user agent "Ost",
// verifying the server's certificate, within the network time-outs and body limit. Only a reply
// with status 200 gives its body; anything else gives empty text and a log line saying why.
// bufferSize -1 becomes 2000; when the server announces the body's length it is set to that.
// A resolver, when given, looks up every host name of the request instead of the system's; a
// stop check, when given, ends the transfer once it says true (see Net::HttpRequest::stopped).
QString HttpGetText(const QString& host, const QString& path, const QString& userName,
                    const QString& password, int32_t& bufferSize, const Net::HostResolver& resolver = {},
                    const std::function<bool()>& stopped = {});
