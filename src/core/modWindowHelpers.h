#pragma once
#include <QString>

class QLabel;
class QWidget;

// Helpers for the system's windows and the mail client's: the client's status bar, window classes,
// the start-up splash, the view font of the rule windows and saved window placement.

// ---- The start-up splash ----

// The splash window as the core sees it. The window itself belongs to the add-in host, which makes
// it through CoreHooks::CreateSplash.
class ISplashWindow
{
public:
    virtual ~ISplashWindow() = default;
    virtual QWidget* Window() = 0;
    // Shows the text as the status line and paints it before returning.
    virtual void ShowStatus(const QString& status) = 0;
    // The status label, for code that writes its progress straight into it.
    virtual QLabel* StatusLabel() = 0;
};

// The one splash window (null when none is loaded) and whether it is on screen.
extern ISplashWindow* gSplash;
extern bool gSplashShown;

// Makes (CoreHooks::CreateSplash), owns to the mail client's main window and shows a new splash
// window unless one is on screen; nothing when no splash can be made.
void ShowSplash();
// Shows the text on the splash window when one is loaded; otherwise does nothing.
void ShowSplashStatus(const QString& status);
// Hides and unloads the splash window.
void HideSplash();

// ---- The mail client's status bar and window classes ----

inline constexpr char kStatusBarWindowClass[] = "msctls_statusbar32";

// Shows text in the first part of the mail client's status bar; nothing when there is none.
void SetOutlookStatusText(const QString& text);
// The first direct child window of parent whose class equals className without regard to case.
QWidget* FindChildWindowByClass(QWidget* parent, const QString& className);
// The window's class name (at most 255 characters); empty for none.
QString GetWindowClassName(const QWidget* window);

// ---- View font and window placement ----

// The view font and the window placement are options of the engine's rules database, read and
// written through CoreHooks; unwired, reads give their defaults and writes are dropped.

// Gives a form laid out in twips the font those layouts were measured in: a sans serif of
// 8 points (Liberation Sans, which has Arial's widths, before the system's sans serif), so that
// captions fit the widths given.
void ApplyFormFont(QWidget* form);

// Gives the control the font of the "View" options ("Font Name", "Font Size", "Font Bold",
// "Font Italic"; by default MS Sans Serif, 8 points, neither bold nor italic).
void ApplyViewFont(QWidget* control);

// Writes the window's outer left, top, width and height (in twips) and whether it is maximised
// under the section "View-" + its objectName, and reads them back.
void SaveWindowPlacement(QWidget* form);
void RestoreWindowPlacement(QWidget* form);
