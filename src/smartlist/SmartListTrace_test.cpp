/*
 * Checks the trace that a smart list box writes about its own calls: where the file lies, how its
 * lines nest, how long each is held, and when the file is closed. The tests drive the box through
 * its members, then read the file back and compare exact text. Since traced members add lines
 * themselves, even a plain read of a property changes what is expected, and the order of calls
 * matters. The last test looks at pixels instead, because painting while tracing adds red to the
 * list.
 */
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QImage>

#include "smartlist/SmartListFixture_test.h"
#include "platform/win/PictureSurface.h"
#include "testing/Screenshot.h"
#include "testing/TempHome.h"

namespace {

// True when this process holds the file open.
bool HeldOpen(const QString& path)
{
    const QDir fds(QStringLiteral("/proc/self/fd"));
    // The match is on the whole link target, so the path must be absolute and spelt as the system
    // reports it.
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
        // Must come first, as it creates the box that is named next. That name then stands in
        // brackets before each line after the file's header.
        SmartListFixture::SetUp();
        box->SetDisplayName(QStringLiteral("slbOptions"));
    }
    // Reads the file while the box may still hold it open, so the tests rely on each line having
    // reached the file by then.
    QString traced() const { return QString::fromUtf8(FileBytes(box->TraceFilePath())); }
    static QString header() { return QStringLiteral(">>> Print this file with WordPad in landscape mode <<<\r\n \r\n"); }

    // Built before SetUp runs and destroyed after TearDown, so the box lives wholly within this
    // home.
    TempHome home;
};

TEST_F(SmartListTrace, DebugFlagWritesItsOwnLinesOnlyWhileTracing)
{
    EXPECT_FALSE(box->DebugFlag());
    box->SetDebugFlag(false);
    EXPECT_TRUE(box->TraceFilePath().isEmpty());

    box->SetDebugFlag(true);  // switching on writes only the exit line
    EXPECT_EQ(box->TraceFilePath(), home.dataHome() + "/Ostrel/trace/_SmartListBox.Trace.001.txt");
    // This read is traced too, and gives the two (Get) lines expected below.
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
    // Two lines at 60 ms each make at least 120 ms. The timer also covers the untraced call, which
    // adds nothing to the sum.
    EXPECT_GE(timer.elapsed(), 120);
    PropertyBag bag;
    box->WriteProperties(bag);
    EXPECT_FALSE(bag.Contains(QStringLiteral("DebugDelay")));
}

TEST_F(SmartListTrace, TheFileIsClosedWithTheControl)
{
    box->SetDebugFlag(true);
    // Taken now, because the box is deleted together with its window.
    const QString path = box->TraceFilePath();
    EXPECT_TRUE(HeldOpen(path));
    delete window;
    // TearDown deletes the window again, which is harmless only on a null pointer.
    window = nullptr;
    EXPECT_FALSE(HeldOpen(path));
}

TEST_F(SmartListTrace, MembersNestTheirLinesAndCloseThemOnErrors)
{
    box->ColWidth(0);
    box->SetDebugFlag(true);
    box->AddItem(QStringLiteral("one\ttwo"));
    ASSERT_EQ(Err::Number(), 0) << Err::Description().toStdString();
    box->RemoveItem(5);  // fails: its exit line is still written
    EXPECT_EQ(Err::Number(), 2);
    Err::Clear();
    box->SetFontName(QStringLiteral("Courier New"));
    EXPECT_EQ(box->FontName(), QStringLiteral("Courier New"));
    // Computed from row 0, since the height depends on the font. It must equal what was traced
    // when the row was added, before the font name was set. Lines that these two calls may trace
    // come after the ten compared.
    const QString lastLineY = QString::number(box->LineTop(0) + box->LineHeight(0));
    const QStringList lines = traced().split(QStringLiteral("\r\n"));
    const QStringList expected = {
        "(slbOptions)  [AddItem] (method) one{TAB}two",
        "(slbOptions)    [zPrintLine] WhichLine=0",
        "(slbOptions)    Exiting [zPrintLine] LastLineY=" + lastLineY,
        "(slbOptions)  Exiting [AddItem] (method) ",
        "(slbOptions)  [RemoveItem] (method) Index=5",
        "(slbOptions)  Exiting [RemoveItem] (method) ",
        "(slbOptions)  [FontName] (Let)Courier New",
        "(slbOptions)  Exiting [FontName] (Let)",
        "(slbOptions)  [FontName] (Get) ListCurrentIndex=0",
        "(slbOptions)  Exiting [FontName] (Get) Courier New",
    };
    // Two header lines and the exit line of DebugFlag come first, hence the start at index 3. With
    // ten expected lines and the empty piece after the last line break, the split gives at least
    // 14.
    ASSERT_GE(lines.size(), 4 + expected.size()) << traced().toStdString();
    EXPECT_EQ(lines.mid(3, expected.size()), expected) << traced().toStdString();
}

TEST_F(SmartListTrace, SavingAndLoadingWriteTheirBlocks)
{
    box->SetColumns(2);
    box->SetColHeader(1, QStringLiteral("Size: total"));
    box->SetColAlignmentHoriz(1, 1);
    box->SetDebugFlag(true);
    PropertyBag bag;
    box->WriteProperties(bag);
    QString text = traced();
    EXPECT_TRUE(text.contains(QStringLiteral("(slbOptions)   \r\n(slbOptions)  ") + QString(70, '*') +
                              "\r\n(slbOptions)  [UserControl_WriteProperties]\r\n(slbOptions)  AllowDuplicates=True\r\n"
                              "(slbOptions)  BackColor=H80000005 (Window Background)\r\n(slbOptions)  DebugFlag=True\r\n"
                              "(slbOptions)  Font=Arial; 10 \r\n"))
        << text.toStdString();
    EXPECT_TRUE(text.contains("(slbOptions)  No of columns=2\r\n"));
    // The question marks are escaped because two of them before a closing bracket would form a
    // trigraph.
    EXPECT_TRUE(text.contains("  Col(1) Horiz Alignment=1 (Right); Vert Alignment=0 (Centre); BackColor=H80000005 "
                              "(Window Background); ForeColor=HFF000000 (\?\?\?\?); HiliteBackColor=H8000000D (Highlight); "
                              "HiliteForeColor=H8000000E (Highlight Text); Width=0 twips\r\n"
                              "(slbOptions)           Footer=''; Header='Size: total'\r\n"))
        << text.toStdString();
    EXPECT_TRUE(text.endsWith("(slbOptions)  Exiting [UserControl_WriteProperties]\r\n(slbOptions)  " + QString(70, '*') +
                              "\r\n(slbOptions)   \r\n"));

    // Lives on the stack although the window is its parent: it goes at the end of the test, before
    // TearDown deletes the window, and so is not deleted twice.
    SmartListBox loaded(window);
    loaded.SetDisplayName(QStringLiteral("slbLoaded"));
    // Nothing here switches tracing on for this box; the bag was saved with the flag on, and
    // loading it starts the trace.
    loaded.ReadProperties(bag);
    text = QString::fromUtf8(FileBytes(loaded.TraceFilePath()));
    EXPECT_TRUE(loaded.TraceFilePath().endsWith(".002.txt"));
    EXPECT_TRUE(text.contains("(slbLoaded)  No of columns=2\r\n(slbLoaded)  Need to allocate memory for column definitions\r\n"))
        << text.toStdString();
    EXPECT_TRUE(text.contains("(slbLoaded)    Col(1) Horiz Alignment=1 (Right)  Col(1) Vertical Alignment=0 (Centre); "
                              "BackColor=H80000005 (Window Background)"));
    EXPECT_TRUE(text.contains("(slbLoaded)  Exiting [UserControl_ReadProperties]\r\n"));
    EXPECT_FALSE(text.contains("DebugFlag="));
}

// The number of red pixels on the list canvas.
int RedPixels(SmartListBox* box)
{
    auto* list = box->findChild<QWidget*>(QStringLiteral("ListPicture"));
    // Grabbing renders the widget at once, so no event loop has to run first.
    const QImage image = list->grab().toImage();
    int red = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) {
            const QColor c = image.pixelColor(x, y);
            // Adds 1 for each match. The limits let in slightly blended red: (200, 60, 60) counts,
            // (200, 100, 100) does not.
            red += c.red() > 180 && c.green() < 90 && c.blue() < 90;
        }
    return red;
}

TEST_F(SmartListTrace, TracedPaintingNotesColumnsInRed)
{
    box->SetColumns(2);
    box->SetColWidth(0, 2400);
    box->SetColWidth(1, 1800);
    box->AddItem(QStringLiteral("plain\tline"));
    // Without tracing there is no red at all, so red found later comes from the notes.
    EXPECT_EQ(RedPixels(box), 0);
    const QFont font = box->findChild<PictureSurface*>(QStringLiteral("ListPicture"))->SurfaceFont();
    box->SetDebugFlag(true);
    box->AddItem(QStringLiteral("traced\tline"));
    EXPECT_GT(RedPixels(box), 0);
    // Painting the notes must leave the font of the surface as it was before tracing.
    EXPECT_EQ(box->findChild<PictureSurface*>(QStringLiteral("ListPicture"))->SurfaceFont(), font);
    EXPECT_FALSE(SaveScreenshot(window, QStringLiteral("smartlist-traced-notes")).isEmpty());
}

}  // namespace
