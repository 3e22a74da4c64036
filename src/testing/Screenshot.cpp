/*
 * Draws a widget into a PNG, creating the target folder when needed; a null window gives an empty
 * path and no file.
 */
#include "testing/Screenshot.h"

#include <QDir>
#include <QPixmap>
#include <QWidget>

QString SaveScreenshot(QWidget* window, const QString& name)
{
    if (!window)
        return {};
    QString folder = qEnvironmentVariable("OSTREL_SCREENSHOTS");
    if (folder.isEmpty())
        folder = QDir::tempPath();
    QDir().mkpath(folder);
    const QString path = QDir(folder).filePath(name + QStringLiteral(".png"));
    return window->grab().save(path) ? path : QString();
}
