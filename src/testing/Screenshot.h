#pragma once
#include <QString>

class QWidget;

// Grabs a window as it is drawn (offscreen too) into a PNG named name + ".png", in the folder
// named by the environment variable OSTREL_SCREENSHOTS when set, else in the test's temporary
// folder. Returns the file's path, empty when the picture could not be saved.
//   OSTREL_SCREENSHOTS=/tmp/shots ./build/src/core_tests
QString SaveScreenshot(QWidget* window, const QString& name);
