#pragma once
#include <QProcess>
#include <QString>
#include <QStringList>
#include <memory>

// Runs one test of the running test executable in a child process, for tests that need a second
// process (two writers of one file, say). The child test is named DISABLED_..., so that the normal
// run leaves it out, and calls AdoptParentHome() first, so that it works in the parent's TempHome.
// testName is "Suite.DISABLED_Name"; extraEnvironment adds "NAME=value" entries the child reads.
// The child's output is merged into one channel; read it with readAll() after it finishes.
std::unique_ptr<QProcess> StartSelfTest(const QString& testName,
                                        const QStringList& extraEnvironment = {});

// In the child: points HOME, XDG_DATA_HOME, XDG_CONFIG_HOME, XDG_CACHE_HOME and TMPDIR at the
// parent's. False when the process was not started by StartSelfTest.
bool AdoptParentHome();
