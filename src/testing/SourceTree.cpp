/*
 * Puts the source folder, fixed at build time, before a relative path.
 */
#include "testing/SourceTree.h"

QString SourceTreePath(const QString& relative)
{
    return QStringLiteral(OSTREL_SOURCE_DIR "/") + relative;
}
