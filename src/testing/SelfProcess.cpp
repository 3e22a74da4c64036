/*
 * Starts the running test program again for a single test and hands it the parent's folders. The
 * values travel under prefixed names, and the child copies them back over the plain ones, so a
 * change its own start-up made to those does not last.
 */
#include "testing/SelfProcess.h"

#include <QCoreApplication>
#include <QProcessEnvironment>

namespace {
const char* const kVariables[] = {"HOME", "XDG_DATA_HOME", "XDG_CONFIG_HOME", "XDG_CACHE_HOME",
                                  "TMPDIR"};
const QString kPrefix = QStringLiteral("OSTREL_PARENT_");
}

std::unique_ptr<QProcess> StartSelfTest(const QString& testName, const QStringList& extraEnvironment)
{
    auto process = std::make_unique<QProcess>();
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    for (const char* name : kVariables)
        env.insert(kPrefix + QLatin1String(name), qEnvironmentVariable(name));
    // Splits at the first equals sign only: A=b=c sets A to b=c.
    for (const QString& entry : extraEnvironment)
        env.insert(entry.section(u'=', 0, 0), entry.section(u'=', 1));
    process->setProcessEnvironment(env);
    process->setProcessChannelMode(QProcess::MergedChannels);
    process->start(QCoreApplication::applicationFilePath(),
                   {QStringLiteral("--gtest_filter=") + testName,
                    QStringLiteral("--gtest_also_run_disabled_tests")});
    return process;
}

bool AdoptParentHome()
{
    // One prefixed variable stands for all five, since StartSelfTest sets them together.
    if (!qEnvironmentVariableIsSet((kPrefix + QStringLiteral("XDG_CONFIG_HOME")).toLatin1()))
        return false;
    for (const char* name : kVariables)
        qputenv(name, qgetenv((kPrefix + QLatin1String(name)).toLatin1()));
    return true;
}
