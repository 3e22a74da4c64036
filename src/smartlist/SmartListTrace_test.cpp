#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>

#include "smartlist/SmartListFixture_test.h"
#include "testing/TempHome.h"

namespace {

// True when this process holds the file open.
bool HeldOpen(const QString& path)
{
    const QDir fds(QStringLiteral("/proc/self/fd"));
    for (const QString& fd : fds.entryList(QDir::Files | QDir::System))
        if (QFileInfo(fds.filePath(fd)).symLinkTarget() == path)
            return true;
    return false;
}

class SmartListTrace : public SmartListFixture
{
protected:
    void SetUp() override
    {
        SmartListFixture::SetUp();
        box->SetDisplayName(QStringLiteral("slbOptions"));
    }
    QString traced() const { return QString::fromUtf8(FileBytes(box->TraceFilePath())); }
    static QString header() { return QStringLiteral(">>> Print this file with WordPad in landscape mode <<<\r\n \r\n"); }

    TempHome home;
};

TEST_F(SmartListTrace, DebugFlagWritesItsOwnLinesOnlyWhileTracing)
{
    EXPECT_FALSE(box->DebugFlag());
    box->SetDebugFlag(false);
    EXPECT_TRUE(box->TraceFilePath().isEmpty());

    box->SetDebugFlag(true);  // switching on writes only the exit line
    EXPECT_EQ(box->TraceFilePath(), home.dataHome() + "/Ostrel/trace/_SmartListBox.Trace.001.txt");
    EXPECT_TRUE(box->property("DebugFlag").toBool());
    box->SetDebugFlag(false);  // switching off writes only the entry line
    box->SetDebugFlag(true);   // the same file goes on
    EXPECT_EQ(traced(), header() + "(slbOptions)  Exiting [DebugFlag] (Let)\r\n"
                                   "(slbOptions)  [DebugFlag] (Get)\r\n"
                                   "(slbOptions)  Exiting [DebugFlag] (Get) True\r\n"
                                   "(slbOptions)  [DebugFlag] (Let) False\r\n"
                                   "(slbOptions)  Exiting [DebugFlag] (Let)\r\n");
}

TEST_F(SmartListTrace, DelayHoldsEachTraceLineAndIsNotSaved)
{
    box->SetDebugDelay(60);
    EXPECT_EQ(box->property("DebugDelay").toInt(), 60);
    QElapsedTimer timer;
    timer.start();
    box->SetDebugFlag(false);  // tracing off: no line, no pause
    EXPECT_LT(timer.elapsed(), 60);
    box->SetDebugFlag(true);  // one line
    box->SetDebugFlag(false);  // one line
    EXPECT_GE(timer.elapsed(), 120);
    PropertyBag bag;
    box->WriteProperties(bag);
    EXPECT_FALSE(bag.Contains(QStringLiteral("DebugDelay")));
}

TEST_F(SmartListTrace, TheFileIsClosedWithTheControl)
{
    box->SetDebugFlag(true);
    const QString path = box->TraceFilePath();
    EXPECT_TRUE(HeldOpen(path));
    delete window;
    window = nullptr;
    EXPECT_FALSE(HeldOpen(path));
}

}  // namespace
