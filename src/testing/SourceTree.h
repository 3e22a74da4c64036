#pragma once
#include <QString>

// A path inside the repository the tests were built from, for the sample files it carries
// (demo/mail, fuzz/corpus).
QString SourceTreePath(const QString& relative);
