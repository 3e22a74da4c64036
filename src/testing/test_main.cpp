// Test entry point shared by every *_tests executable: a QApplication on the offscreen platform and
// a private user home for the whole process, so that no test can touch the real one.
#include <QApplication>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include "platform/win/AccessKeys.h"
#include "testing/DialogAnswerer.h"
#include "testing/TempHome.h"

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    ::testing::InitGoogleTest(&argc, argv);
    // DNS questions of the code under test go to a loopback port where nothing listens, unless a
    // test starts its own server: no test asks a real DNS server.
    if (qEnvironmentVariableIsEmpty("OSTREL_DNS_SERVER"))
        qputenv("OSTREL_DNS_SERVER", "127.0.0.1:9");
    TempHome processHome;  // points HOME, XDG_* and TMPDIR at a temporary folder
    QApplication app(argc, argv);
    Win::InstallAccessKeys();  // as the client installs them with its main window
    InstallUnexpectedModalGuard();  // a box nobody expected fails its test instead of waiting
    return RUN_ALL_TESTS();
}
