/*
 * Checks the text that the control writes while tracing, mostly by comparing the trace file with
 * expected lines. The fixture names the control slbOptions, which prefixes its lines, and gives
 * each test a home folder of its own, so file numbers start afresh. Tests usually set the list up
 * first, switch tracing on, run the operations and then read the whole file back. The others check
 * the delay, the closing of the file, the red notes on the canvas and how often footer totals are
 * worked out.
 */
#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QImage>
#include <QRegularExpression>
#include <functional>

#include "smartlist/SmartListFixture_test.h"
#include "platform/win/PictureSurface.h"
#include "platform/win/Win32Gdi.h"
#include "smartlist/SlbTrace.h"
#include "testing/Screenshot.h"
#include "testing/TempHome.h"

namespace {

// True when this process holds the file open.
bool HeldOpen(const QString& path)
{
    // On Linux each entry here is a link to what one open descriptor of this process refers to.
    // The link target is compared as a plain string, so path must be absolute and spelled as the
    // system reports it.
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
        // The base class has to run first, because box is used on the next line.
        SmartListFixture::SetUp();
        box->SetDisplayName(QStringLiteral("slbOptions"));
    }
    // Reads the file from the start on each call, usually while the control still has it open, so
    // the tests also rely on lines reaching the file as soon as they are written.
    QString traced() const { return QString::fromUtf8(FileBytes(box->TraceFilePath())); }
    // Split at the line ends, the header fills pieces 0 and 1, so piece 2 is the first traced
    // line.
    static QString header() { return QStringLiteral(">>> Print this file with WordPad in landscape mode <<<\r\n \r\n"); }

    // As a member it is in place before SetUp runs and goes only after TearDown, so the control
    // made in between finds this folder.
    TempHome home;
};

TEST_F(SmartListTrace, DebugFlagWritesItsOwnLinesOnlyWhileTracing)
{
    // Reading the flag and switching it off while it is off must not even create a file, which is
    // why the path is still empty below.
    EXPECT_FALSE(box->DebugFlag());
    box->SetDebugFlag(false);
    EXPECT_TRUE(box->TraceFilePath().isEmpty());

    box->SetDebugFlag(true);  // switching on writes only the exit line
    // The number is 001 because the home folder is new and no other control has traced in it.
    EXPECT_EQ(box->TraceFilePath(), home.dataHome() + "/Ostrel/trace/_SmartListBox.Trace.001.txt");
    // Reading the property runs the getter, and that is where the two (Get) lines in the expected
    // text come from.
    EXPECT_TRUE(box->property("DebugFlag").toBool());
    box->SetDebugFlag(false);  // switching off writes only the entry line
    box->SetDebugFlag(true);   // the same file goes on
    // In order these are the switch on, the two lines of the property read, the switch off and the
    // second switch on. The header stands only once, since the writer is kept while tracing is
    // off.
    EXPECT_EQ(traced(), header() + "(slbOptions)  Exiting [DebugFlag] (Let)\r\n"
                                   "(slbOptions)  [DebugFlag] (Get)\r\n"
                                   "(slbOptions)  Exiting [DebugFlag] (Get) True\r\n"
                                   "(slbOptions)  [DebugFlag] (Let) False\r\n"
                                   "(slbOptions)  Exiting [DebugFlag] (Let)\r\n");
}

TEST_F(SmartListTrace, DelayHoldsEachTraceLineAndIsNotSaved)
{
    // The delay is in milliseconds and applies to each line written.
    box->SetDebugDelay(60);
    EXPECT_EQ(box->property("DebugDelay").toInt(), 60);
    QElapsedTimer timer;
    timer.start();
    box->SetDebugFlag(false);  // tracing off: no line, no pause
    EXPECT_LT(timer.elapsed(), 60);
    box->SetDebugFlag(true);  // one line
    box->SetDebugFlag(false);  // one line
    // Two lines at 60 each make at least 120. Only a lower limit is tested here, because a slow
    // machine can add time but not take any away.
    EXPECT_GE(timer.elapsed(), 120);
    PropertyBag bag;
    box->WriteProperties(bag);
    EXPECT_FALSE(bag.Contains(QStringLiteral("DebugDelay")));
}

TEST_F(SmartListTrace, TheFileIsClosedWithTheControl)
{
    box->SetDebugFlag(true);
    // The path is copied now because deleting the window deletes the control with it.
    const QString path = box->TraceFilePath();
    EXPECT_TRUE(HeldOpen(path));
    delete window;
    // Leaves no pointer to the deleted window behind in the fixture.
    window = nullptr;
    EXPECT_FALSE(HeldOpen(path));
}

// The trace lines of one operation, with the control's prefix taken off (the indentation beyond
// the first level stays).
struct Traced
{
    // Names the case in failure messages.
    const char* what;
    // Runs the operation on the control. What it returns is dropped, since the trace shows the
    // result.
    std::function<void(SmartListBox*)> op;
    QStringList lines;
};

TEST_F(SmartListTrace, EachMemberWritesItsEntryAndExitLines)
{
    // Columns and lines are set before tracing starts, so their lines do not get into the file.
    // The cases count on two columns and two lines, as in "max=1" and "ListCount=2".
    box->SetColumns(2);
    box->SetColWidth(0, 1500);
    box->SetColWidth(1, 1500);
    box->AddItem(QStringLiteral("one\ttwo"));
    box->AddItem(QStringLiteral("three\tfour"));
    box->SetDebugFlag(true);
    // The real value of this system colour depends on the platform, so it is read here instead of
    // being written into the expected text. The name hides the fixture's window inside this test.
    const QString window = QString::number(Win::GetSysColor(5), 16).toUpper();
    QPixmap tick(8, 8);
    tick.fill(Qt::green);

    // The cases run in this order on one control and build on each other: AllowDuplicates reads
    // False because the case before it set that, and ImagesCount is 1 because AddImage ran just
    // before. Moving or removing a case can change what later ones expect.
    const std::vector<Traced> cases = {
        // Control-wide settings
        {"AllowDuplicates Let", [](SmartListBox* b) { b->SetAllowDuplicates(false); },
         {"[AllowDuplicates] (Let) False", "Exiting [AllowDuplicates] (Let) "}},
        {"AllowDuplicates Get", [](SmartListBox* b) { b->AllowDuplicates(); },
         {"[AllowDuplicates] (Get) ", "Exiting [AllowDuplicates] (Get) False"}},
        {"ColSeparatorColor Let", [](SmartListBox* b) { b->SetColSeparatorColor(0xFFu); },
         {"[ColSeparatorColor] (Let) Colour=HFF (Red)", "Exiting [ColSeparatorColor] (Let) "}},
        {"ListCount", [](SmartListBox* b) { b->ListCount(); }, {"[ListCount] (Get) ", "Exiting [ListCount] (Get) 2"}},
        {"Columns refused", [](SmartListBox* b) { b->SetColumns(0); },
         {"[Columns] (Let) 0", "Error 9: [SLB] Invalid number of columns: 0", "Exiting [Columns] (Let) "}},
        // Colours resolved for drawing
        {"system colour", [](SmartListBox* b) { b->SetBackColor(0x80000005u); },
         {"[BackColor] (Let) 80000005 (Window Background)", "  [zSetBColour] ListPicture: Colour=H80000005 (Window Background)",
          "    [zGetColour] Colour=80000005", "    Found colour at list entry 18", "    ColourIndex=5",
          "    ActualColour=" + QString::number(Win::GetSysColor(5)) + " " + Slb::DescribeColour(Win::GetSysColor(5)),
          "    Exiting [zGetColour] " + window, "  Exiting [zSetBColour] ", "Exiting [BackColor] (Let) "}},
        {"unknown system colour", [](SmartListBox* b) { b->SetBackColor(0x80000019u); },
         {"[BackColor] (Let) 80000019 (\?\?\?\?)", "  [zSetBColour] ListPicture: Colour=H80000019 (\?\?\?\?)",
          "    [zGetColour] Colour=80000019", "    Can't find colour 80000019 in SysCodeList!", "    Exiting [zGetColour] 0",
          "  Exiting [zSetBColour] ", "Exiting [BackColor] (Let) "}},
        // Columns
        {"ColBackColor Get", [](SmartListBox* b) { b->ColBackColor(1); },
         {"[ColBackColor] (Get) col=1", "Exiting [ColBackColor] (Get) 80000005 (Window Background)"}},
        {"ColAlignmentHoriz Let", [](SmartListBox* b) { b->SetColAlignmentHoriz(1, 2); },
         {"[ColAlignmentHoriz] (Let) col=1; 2 (Centre)", "Exiting [ColAlignmentHoriz] (Let) "}},
        {"ColAlignmentVert Get", [](SmartListBox* b) { b->ColAlignmentVert(0); },
         {"[ColAlignmentVert] (Get) col=0", "Exiting [ColAlignmentVert] (Get) 0 (Centre)"}},
        {"ColHeader bad column", [](SmartListBox* b) { b->ColHeader(5); },
         {"[ColHeader] (Get) col=5", "Error 2: [SLB] Index out of bounds: 5; max=1", "Exiting [ColHeader] (Get) "}},
        {"ColorCode", [](SmartListBox* b) { b->ColorCode(QStringLiteral("red")); },
         {"[ColorCode] (Get) red", "Exiting [ColorCode] (Get) #FF0000"}},
        // Lines
        {"ItemData Get", [](SmartListBox* b) { b->ItemData(1); },
         {"[ItemData] (Get) Index=1", "  [zCheckIndex] Index=1", "  Exiting [zCheckIndex] True", "Exiting [ItemData] (Get) 0"}},
        {"TagData Let", [](SmartListBox* b) { b->SetTagData(0, QStringLiteral("tag")); },
         {"[TagData] (Let) Index=0; tag", "  [zCheckIndex] Index=0", "  Exiting [zCheckIndex] True", "Exiting [TagData] (Let) "}},
        {"LineEnabled bad index", [](SmartListBox* b) { b->LineEnabled(9); },
         {"[LineEnabled] (Get) Index=9", "  [zCheckIndex] Index=9", "  Error 2: [SLB] Index out of bounds: 9; ListCount=2",
          "  Exiting [zCheckIndex] False", "Exiting [LineEnabled] (Get) False"}},
        {"SelCount", [](SmartListBox* b) { b->SelCount(); }, {"[SelCount] (Get) ", "Exiting [SelCount] (Get) 0"}},
        // Pictures
        {"ImageWidth Let", [](SmartListBox* b) { b->SetImageWidth(8); },
         {"[ImageWidth] (Let) Width=8", "Exiting [ImageWidth] (Let) "}},
        {"AddImage", [&](SmartListBox* b) { b->AddImage(QStringLiteral("tick"), tick, tick); },
         {"[AddImage] (method) tick", "Exiting [AddImage] (method) 1 images"}},
        {"ImagesCount", [](SmartListBox* b) { b->ImagesCount(); }, {"[ImagesCount]", "Exiting [ImagesCount] 1"}},
        // Other methods
        {"CVal", [](SmartListBox* b) { b->CVal(QStringLiteral("1,234.5")); },
         {"[CVal] (method) 1,234.5", "Exiting [CVal] (method) 1234.5"}},
        {"design-time bad index",
         [](SmartListBox* b) {
             // Design mode is on only around the List call. Neither switch shows up in the
             // expected lines, so setting the mode must trace nothing.
             b->SetAmbientUserMode(false);
             b->List(7);
             b->SetAmbientUserMode(true);
         },
         {"[List] (Get) Index=7", "  [zCheckIndex] Index=7", "  We are in DESIGN MODE; ignoring bad index",
          "  Exiting [zCheckIndex] False", "Exiting [List] (Get) "}},
    };
    const QString prefix = QStringLiteral("(slbOptions)  ");
    for (const Traced& c : cases) {
        // The file ends with a line end, so the last piece is empty and the next line will take
        // its place. With 3 lines there are 4 pieces; after 2 more lines, mid(3) gives those two
        // and a new empty piece.
        const qsizetype before = traced().split(QStringLiteral("\r\n")).size();
        c.op(box);
        // Some cases raise an error on purpose, and it must not be carried into the next case.
        Err::Clear();
        QStringList lines = traced().split(QStringLiteral("\r\n")).mid(before - 1);
        // Drops the empty piece behind the last line end.
        lines.removeAll(QString());
        for (QString& line : lines) {
            EXPECT_TRUE(line.startsWith(prefix)) << c.what << ": " << line.toStdString();
            line.remove(0, prefix.size());
        }
        EXPECT_EQ(lines, c.lines) << c.what;
    }
}

// True when `wanted` appear in `lines` in this order, each as the start of a line (prefix and
// indentation ignored).
bool InOrder(const QStringList& lines, const QStringList& wanted, QString& missing)
{
    // Moves only forward, so a line is used for one wanted text at most, and a text that occurs
    // only before an earlier match is not found.
    qsizetype at = 0;
    for (const QString& w : wanted) {
        // Takes what follows the first closing bracket, then drops the leading blanks:
        // "(slbOptions)    [zPrintLine] WhichLine=0" becomes "[zPrintLine] WhichLine=0". Later
        // brackets stay in the text.
        while (at < lines.size() && !lines[at].section(QLatin1Char(')'), 1).remove(QRegularExpression(QStringLiteral("^ +"))).startsWith(w))
            ++at;
        if (at == lines.size()) {
            // Reports the first text that was not found; the texts after it have not been looked
            // for.
            missing = w;
            return false;
        }
        ++at;
    }
    return true;
}

TEST_F(SmartListTrace, PaintingWritesItsCellAndPictureTexts)
{
    // Eight pixels at 15 twips each give the "Width=120; Height=120" expected further down.
    QPixmap tick(8, 8);
    tick.fill(Qt::green);
    box->AddImage(QStringLiteral("tick"), tick, tick);
    box->SetColumns(2);
    // Narrow and right-aligned on purpose: the long first cell does not fit into 600 twips, which
    // leads to the "Right justify" and "Truncating" lines.
    box->SetColWidth(0, 600);
    box->SetColWidth(1, 1500);
    box->SetColAlignmentHoriz(0, 1);
    // The row separator is there to bring out the lines of zPrintHorizSeparator and
    // zRedrawSepLines.
    box->SetRowSeparatorWidth(15);
    box->SetDebugFlag(true);
    // Adding the line paints it at once, so one call yields the whole nested trace. The tab
    // between the cells appears in the trace as {TAB}.
    box->AddItem(QStringLiteral("a first cell too long for its column\t<P>\"tick\"</P> ok"));
    const QStringList lines = traced().split(QStringLiteral("\r\n"));
    QString missing;
    // Only the starts and their order are checked. Other lines may stand in between, and measured
    // values that depend on the font are left off the end of the wanted texts.
    EXPECT_TRUE(InOrder(lines,
                        {"[AddItem] (method) a first cell too long for its column{TAB}<P>\"tick\"</P> ok", "[zPrintLine] WhichLine=0",
                         "[zPrintColumns] WhichLine=0", "[zPrintIntoWorkarea] WhichLine=0; a first cell too long for its column",
                         "It's not a title", "MinimumPosnX=", "MaximumWidth=",
                         "[zGetDataWidth] Line=0", "[zCheckWorkareaSize]", "Exiting [zCheckWorkareaSize]", "DataWidth=",
                         "[zGetDataX] DataWidth=", "Right justify, but data width greater than column width", "Truncating ",
                         "Exiting [zGetDataX] StartXposn=", "Will print column 0 at (", "StartXposn=",
                         "Exiting [zPrintIntoWorkarea]", "[zPrintIntoWorkarea] WhichLine=0; <P>\"tick\"</P> ok",
                         "[zPrintDecodePicture] \"tick\"", "Picture Key=tick", "Picture 0 definition:", "from= (", "to= (",
                         "relative to start of cell", "Exiting [zPrintDecodePicture]", "Adjusting picture positions",
                         "[zPictureAdjust] PictureNumber=0", "Width=120; Height=120", "Visible area is from (",
                         "Exiting [zPictureAdjust]", "Exiting [zPrintColumns]", "[zPrintHorizSeparator]",
                         "Exiting [zPrintLine] LastLineY=", "[zRedrawSepLines] RowSeparatorWidthTwips=15", "List height=",
                         "We are currently at CurrentY=", "Exiting [zRedrawSepLines]", "Exiting [AddItem] (method) "},
                        missing))
        << "missing " << missing.toStdString() << "\n" << traced().toStdString();
    // The work area's "Will print" line is one line made of two pieces.
    EXPECT_TRUE(traced().contains(QRegularExpression(QStringLiteral("Will print column 1 at \\(\\d+,\\d+\\) twips; TextDataHeight=\\d+\r\n"))));
}

// Runs many operations and then reads the trace as nested brackets: an entry line opens a level,
// and the next exit line must close the same name at the same indentation. An early return that
// skips an exit line would show up here.
TEST_F(SmartListTrace, EveryEntryLineHasItsExitAtTheSameDepth)
{
    box->SetColumns(3);
    for (int c = 0; c < 3; ++c)
        box->SetColWidth(c, 1200);
    box->SetDebugFlag(true);
    box->SetHeaders(true);
    box->SetFooters(true);
    box->SetColHeader(0, QStringLiteral("Name"));
    box->SetColFooter(2, QStringLiteral("&SUM"));
    for (int i = 0; i < 30; ++i)
        box->AddItem(QStringLiteral("line %1\t<B>bold</B>\t%2").arg(i).arg(i * 3));
    box->SetStyle(1);
    box->SetSelected(3, true);
    box->SetSorted(2);
    box->SetTopIndex(12);
    box->RemoveItem(40);  // fails: its exit line is still written
    Err::Clear();
    box->RemoveItem(0);
    box->SetFontName(QStringLiteral("Courier New"));
    box->Refresh();
    box->Clear();

    const QString prefix = QStringLiteral("(slbOptions)  ");
    const QStringList lines = traced().split(QStringLiteral("\r\n"));
    // Used as a stack, with the innermost open member at the back.
    std::vector<std::pair<QString, qsizetype>> open;  // bracketed name and indentation
    int entries = 0;
    // After the header and the exit line of switching tracing on.
    for (qsizetype i = 3; i < lines.size(); ++i) {
        const QString& line = lines[i];
        if (line.isEmpty())
            continue;
        ASSERT_TRUE(line.startsWith(prefix)) << line.toStdString();
        const QString body = line.mid(prefix.size());
        const QString text = body.trimmed();
        // Since trimming takes off only blanks at the ends, the position of the trimmed text
        // within the body is the number of leading blanks.
        const qsizetype depth = body.indexOf(text);  // the indentation
        if (text.startsWith(QLatin1Char('['))) {
            open.emplace_back(text.mid(0, text.indexOf(QLatin1Char(']')) + 1), depth);
            ++entries;
        } else if (text.startsWith(QLatin1String("Exiting ["))) {
            // Stops the test here, because the next line reads the back of the stack, which is
            // undefined when the stack is empty.
            ASSERT_FALSE(open.empty()) << "line " << i << ": " << line.toStdString();
            // The name starts at 8, after "Exiting ", and runs up to and including the bracket. In
            // "Exiting [Clear]" the bracket is at 14, so 14 - 7 = 7 characters give "[Clear]", the
            // form stored on entry.
            EXPECT_EQ(text.mid(8, text.indexOf(QLatin1Char(']')) - 7), open.back().first) << "line " << i;
            EXPECT_EQ(depth, open.back().second) << "line " << i << ": " << line.toStdString();
            open.pop_back();
        }
    }
    EXPECT_TRUE(open.empty()) << (open.empty() ? std::string() : open.back().first.toStdString());
    // Without this the test would also pass if next to nothing had been traced.
    EXPECT_GT(entries, 100);
}

TEST_F(SmartListTrace, SavingAndLoadingWriteTheirBlocks)
{
    box->SetColumns(2);
    // The colon and the blank in the header show that the text comes through saving and loading
    // whole.
    box->SetColHeader(1, QStringLiteral("Size: total"));
    box->SetColAlignmentHoriz(1, 1);
    box->SetDebugFlag(true);
    PropertyBag bag;
    box->WriteProperties(bag);
    QString text = traced();
    // The saved block opens with a blank line, the stars and its title, followed by the settings
    // in a fixed order.
    EXPECT_TRUE(text.contains(QStringLiteral("(slbOptions)   \r\n(slbOptions)  ") + QString(70, '*') +
                              "\r\n(slbOptions)  [UserControl_WriteProperties]\r\n(slbOptions)  AllowDuplicates=True\r\n"
                              "(slbOptions)  BackColor=H80000005 (Window Background)\r\n(slbOptions)  DebugFlag=True\r\n"
                              "(slbOptions)  Font=Arial; 10 \r\n"))
        << text.toStdString();
    EXPECT_TRUE(text.contains("(slbOptions)  No of columns=2\r\n"));
    // When saving, one column fills one line, with the footer and header on the next. The width is
    // 0 because none was given. The question marks are escaped because older C++ rules read two of
    // them before a closing bracket as a trigraph.
    EXPECT_TRUE(text.contains("  Col(1) Horiz Alignment=1 (Right); Vert Alignment=0 (Centre); BackColor=H80000005 "
                              "(Window Background); ForeColor=HFF000000 (\?\?\?\?); HiliteBackColor=H8000000D (Highlight); "
                              "HiliteForeColor=H8000000E (Highlight Text); Width=0 twips\r\n"
                              "(slbOptions)           Footer=''; Header='Size: total'\r\n"))
        << text.toStdString();
    // Matched at the very end of the file, so nothing may be traced after the closing stars.
    EXPECT_TRUE(text.endsWith("(slbOptions)  Exiting [UserControl_WriteProperties]\r\n(slbOptions)  " + QString(70, '*') +
                              "\r\n(slbOptions)   \r\n"));

    // A second control alongside the first writes to a file of its own, which therefore gets
    // number 002. Tracing is not switched on for it: the flag comes out of the bag, saved as True.
    SmartListBox loaded(window);
    loaded.SetDisplayName(QStringLiteral("slbLoaded"));
    loaded.ReadProperties(bag);
    text = QString::fromUtf8(FileBytes(loaded.TraceFilePath()));
    EXPECT_TRUE(loaded.TraceFilePath().endsWith(".002.txt"));
    EXPECT_TRUE(text.contains("(slbLoaded)  No of columns=2\r\n(slbLoaded)  Need to allocate memory for column definitions\r\n"))
        << text.toStdString();
    // Here the column label appears twice in the line, which is the loading form of the text.
    EXPECT_TRUE(text.contains("(slbLoaded)    Col(1) Horiz Alignment=1 (Right)  Col(1) Vertical Alignment=0 (Centre); "
                              "BackColor=H80000005 (Window Background)"));
    EXPECT_TRUE(text.contains("(slbLoaded)  Exiting [UserControl_ReadProperties]\r\n"));
    // The flag is listed only when saving.
    EXPECT_FALSE(text.contains("DebugFlag="));
}

// The number of red pixels on the list canvas.
int RedPixels(SmartListBox* box)
{
    // The canvas is found by its object name, so renaming that widget breaks this helper.
    auto* list = box->findChild<QWidget*>(QStringLiteral("ListPicture"));
    const QImage image = list->grab().toImage();
    int red = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) {
            const QColor c = image.pixelColor(x, y);
            // Adds 1 for a red pixel and 0 otherwise. The limits take in softened edges of the red
            // text: (200, 80, 80) counts, while (255, 128, 128) is too pale.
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
    // Shows that ordinary painting has no red, so that any red found later comes from the notes.
    EXPECT_EQ(RedPixels(box), 0);
    const QFont font = box->findChild<PictureSurface*>(QStringLiteral("ListPicture"))->SurfaceFont();
    box->SetDebugFlag(true);
    box->AddItem(QStringLiteral("traced\tline"));
    EXPECT_GT(RedPixels(box), 0);
    // The notes are printed in a small font of their own, and the canvas must have its old font
    // back afterwards.
    EXPECT_EQ(box->findChild<PictureSurface*>(QStringLiteral("ListPicture"))->SurfaceFont(), font);
    EXPECT_FALSE(SaveScreenshot(window, QStringLiteral("smartlist-traced-notes")).isEmpty());
}

}  // namespace

// Footer totals are worked out over all lines once per turn of the event loop, not once per line
// added, and the strip shows the same totals as a full redraw prints.
TEST_F(SmartListTrace, FooterTotalsAreWorkedOutOncePerTurnNotPerLine)
{
    auto* footer = box->findChild<PictureSurface*>(QStringLiteral("FooterPicture"));
    box->SetColumns(2);
    box->SetColWidth(0, 1800);
    box->SetColWidth(1, 1800);
    box->SetColFooter(0, QStringLiteral("&CNT lines"));
    box->SetColFooter(1, QStringLiteral("&SUM"));
    box->SetFooters(true);
    box->AddItem(QStringLiteral("first\t1"));
    // Lets the totals for the first line finish before tracing starts, so that they are not
    // counted below.
    QApplication::processEvents();
    box->SetDebugFlag(true);
    // Each line holds its own number in column 1, so the sum over 1 to 200 is easy to predict.
    for (int i = 2; i <= 200; ++i)
        box->AddItem(QStringLiteral("line %1\t%1").arg(i));
    // A grab before the event loop has run shows the totals of every line already.
    const QImage grabbed = footer->grab().toImage();
    QApplication::processEvents();
    box->SetDebugFlag(false);
    // The bracketed name is counted wherever it occurs, so an entry line and its exit line make
    // two. Two footer columns worked out once come to 4, whereas working them out for each of the
    // 199 lines would give hundreds.
    EXPECT_LE(traced().count(QStringLiteral("[zSubstituteKeyword]")), 2 * 2);
    EXPECT_EQ(box->FooterText(0), QStringLiteral("200 lines"));
    // 200 * 201 / 2 = 20100, shown with a thousands separator.
    EXPECT_EQ(box->FooterText(1), QStringLiteral("20,100"));
    const QImage shown = footer->grab().toImage();
    EXPECT_EQ(grabbed, shown);
    // A full redraw takes another route to the strip and must end with the same picture.
    box->Refresh();
    EXPECT_EQ(footer->grab().toImage(), shown);
}
