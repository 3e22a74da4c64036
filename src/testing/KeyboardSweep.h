#pragma once
#include <QList>
#include <QString>
#include <QStringList>
#include <functional>

class QWidget;

// What Tab does in a window, pressed as a user presses it from the window's first focus.
struct KeyboardSweep
{
    QStringList road;          // the controls Tab went to, in order, up to the first focus again
    QStringList unreached;     // enabled controls Tab never went to
    QStringList twice;         // controls Tab went to more than once before coming back
    bool cameBack = false;     // Tab came back to the first focus
    bool closedByEscape = false;

    bool passed(bool escapeCloses = true) const
    {
        return cameBack && unreached.isEmpty() && twice.isEmpty() && (closedByEscape || !escapeCloses);
    }
    // What went wrong, for a failure message; empty when it passed.
    QString faults(bool escapeCloses = true) const;
};

// Activates the shown window, presses Tab until the focus is where it started (at most limit
// presses) and compares the road with the enabled controls shown in the window; then presses
// Escape (when escape is true) and waits briefly for the window to close. A control is counted once
// whatever inner part takes the focus (a combo box's text field, a spin box's). Controls inside a
// toolbar are left out: the bar keys reach them.
KeyboardSweep SweepKeyboard(QWidget* window, bool escape = true, int limit = 300);

// The lines of the list that has the keyboard, walked as a user walks them: Home, then Down until
// the current line stays where it is (at most limit presses). currentLine() tells the number of
// the current line (-1 for none) after each key; the numbers are returned in the order reached.
QList<int> WalkListLines(QWidget* window, const std::function<int()>& currentLine, int limit = 1000);
