// Window hooking, the memory and word helpers, and the wrapper base.
#include <QWidget>
#include <gtest/gtest.h>
#include <memory>
#include <vector>

#include "controls/CTreeViewCtl.h"
#include "controls/modWvDeclares.h"
#include "controls/modWvSubclass.h"
#include "testing/LogCapture.h"

namespace {

// Records what reaches it; answers WM_NOTIFY itself and passes everything else on.
class RecordingTarget : public IMessageTarget
{
public:
    Win::LRESULT Message(int32_t ID, Win::HWND hWnd, uint32_t uMsg, Win::WPARAM wParam, Win::LPARAM lParam) override
    {
        messages.push_back({hWnd, uMsg, wParam, lParam});
        // 77 differs from the 5 of the recording procedure used further down, so a result shows
        // who answered.
        if (uMsg == Win::WM_NOTIFY)
            return 77;
        return CallOldWindowProc(ID);
    }
    struct Seen
    {
        Win::HWND hWnd;
        uint32_t uMsg;
        Win::WPARAM wParam;
        Win::LPARAM lParam;
    };
    std::vector<Seen> messages;
};

QStringList Since(const QStringList& lines, qsizetype from)
{
    return lines.mid(from);
}

TEST(modWvSubclassTest, HooksAtMost25WindowsAndReusesTheLowestEntry)
{
    LogCapture log;
    RecordingTarget target;
    std::vector<std::unique_ptr<QWidget>> windows;
    std::vector<Win::HWND> handles;
    for (int i = 0; i < 26; ++i) {
        // The widgets stay in the vector, so their handles remain valid through the test.
        windows.push_back(std::make_unique<QWidget>());
        handles.push_back(Win::HandleOf(windows.back().get()));
    }
    // Free entries are handed out from the lowest up, so window i lands in entry i; for the first
    // window 0 is a success, not a refusal.
    for (int i = 0; i < 25; ++i)
        EXPECT_EQ(Subclass(handles[i], &target, QStringLiteral("w%1").arg(i)), i);
    const qsizetype before = log.lines().size();
    EXPECT_EQ(Subclass(handles[25], &target, QStringLiteral("w25")), 0);
    const QStringList refused = Since(log.lines(), before);
    // The attempt and its refusal take two lines, and the table dump adds one for each of the 25
    // entries in use.
    ASSERT_EQ(refused.size(), 2 + 25);
    EXPECT_EQ(refused[0], QStringLiteral("Subclass->Subclass: hWnd=%1 (w25)").arg(handles[25]));
    EXPECT_EQ(refused[1], "Subclass->Subclass: maximum hooks reached");
    // The handle reads 0 because it is noted with a message, and none has come through this hook
    // yet.
    EXPECT_EQ(refused[2], "Subclass 0: w0( 0)");

    // Entry 0 freed, reused by the next window; the window in it is refused a second hook.
    EXPECT_EQ(Unsubclass(handles[0]), Win::DefaultWindowProc());
    EXPECT_EQ(Subclass(handles[25], &target, QStringLiteral("w25")), 0);  // entry 0 again
    // 0 is also the refusal result, so the property is what proves the hook.
    EXPECT_TRUE(Win::HasProp(handles[25], QLatin1String(kHookProperty)));
    EXPECT_EQ(Win::GetProp(handles[25], QLatin1String(kHookProperty)), 0);
    const qsizetype beforeAgain = log.lines().size();
    EXPECT_EQ(Subclass(handles[25], &target, QStringLiteral("again")), 0);
    EXPECT_EQ(log.lines().at(beforeAgain + 1), "Subclass->Subclass: already subclassed");

    // Window 0 is already unhooked and window 25 sits in entry 0, so this run frees the 25
    // entries; the table is process-wide and must be empty for the next test.
    for (int i = 1; i < 26; ++i)
        EXPECT_NE(Unsubclass(handles[i]), 0);
    EXPECT_EQ(FindFreeHookEntry(), 0);
}

TEST(modWvSubclassTest, RefusalsAndUnhookingTheUnhooked)
{
    LogCapture log;
    RecordingTarget target;
    auto gone = std::make_unique<QWidget>();
    // Taken before the widget is destroyed, which leaves a handle that no longer names a window.
    const Win::HWND goneHandle = Win::HandleOf(gone.get());
    gone.reset();
    QWidget window;
    const Win::HWND hWnd = Win::HandleOf(&window);
    struct Case
    {
        Win::HWND hWnd;
        IMessageTarget* target;
        const char* line;
    };
    const Case cases[] = {
        {0, &target, "Subclass->Subclass: failed hWnd check"},
        {goneHandle, &target, "Subclass->Subclass: failed IsWindow check"},
        {hWnd, nullptr, "Subclass->Subclass: failed target check"},
    };
    for (const Case& c : cases) {
        const qsizetype before = log.lines().size();
        EXPECT_EQ(Subclass(c.hWnd, c.target, QStringLiteral("x")), 0);
        // The call itself is logged first, then the reason for the refusal.
        ASSERT_EQ(log.lines().size(), before + 2) << c.line;
        EXPECT_EQ(log.lines().last(), c.line);
    }
    EXPECT_EQ(Unsubclass(hWnd), 0);
    EXPECT_EQ(log.lines().last(), "Subclass->Unsubclass: failed GetProp");
    // The refused hook and unhook leave the window's procedure as it was.
    EXPECT_EQ(Win::GetWindowProc(hWnd), Win::DefaultWindowProc());
}

TEST(modWvSubclassTest, MessagesReachTheTargetAndPassOnUnchanged)
{
    RecordingTarget target;
    QWidget window;
    const Win::HWND hWnd = Win::HandleOf(&window);
    // The previous procedure is a recording one, to see what is passed on.
    std::vector<RecordingTarget::Seen> passed;
    const Win::WNDPROC previous = Win::RegisterWindowProc(
        [&](Win::HWND h, uint32_t m, Win::WPARAM w, Win::LPARAM l) -> Win::LRESULT {
            passed.push_back({h, m, w, l});
            return 5;
        });
    // Installed before the hook, so that Subclass finds this procedure as the previous one.
    ASSERT_EQ(Win::SetWindowProc(hWnd, previous), Win::DefaultWindowProc());
    const int32_t id = Subclass(hWnd, &target, QStringLiteral("w"));
    // The target passes the message on through CallOldWindowProc, and the 5 of the recording
    // procedure travels back to the sender.
    EXPECT_EQ(Win::SendMessage(hWnd, 0x1234, 7, -8), 5);
    ASSERT_EQ(passed.size(), 1u);
    EXPECT_EQ(passed[0].uMsg, 0x1234u);
    EXPECT_EQ(passed[0].wParam, 7);
    EXPECT_EQ(passed[0].lParam, -8);
    EXPECT_EQ(passed[0].hWnd, hWnd);
    EXPECT_EQ(Win::SendMessage(hWnd, Win::WM_NOTIFY, 0, 0), 77);
    // Still 1, as the target answered WM_NOTIFY itself.
    EXPECT_EQ(passed.size(), 1u);
    EXPECT_EQ(Unsubclass(hWnd), previous);
    EXPECT_EQ(Win::GetWindowProc(hWnd), previous);
    (void)id;
    Win::UnregisterWindowProc(previous);
}

TEST(modWvDeclaresTest, WordsAndMemory)
{
    struct Case
    {
        int32_t low, high, expected;
    };
    // The sign follows bit 31: a high half of 0xFFFF gives 0xFFFF0000, which is -65536, while
    // 0x7FFF leaves the value positive.
    const Case cases[] = {
        {5, 0, 5},
        {0, 0xFFFF, -65536},
        {0xFFFF, 0x7FFF, 0x7FFFFFFF},
        {0x12345, 0x8000, static_cast<int32_t>(0x80002345u)},  // bits above 16 are dropped
    };
    for (const Case& c : cases) {
        EXPECT_EQ(MakeLong(c.low, c.high), c.expected) << c.low << "," << c.high;
        // Splitting gives back the halves as masked: 0x12345 went in and 0x2345 comes out.
        EXPECT_EQ(LoWord(c.expected), c.low & 0xFFFF);
        EXPECT_EQ(HiWord(c.expected), c.high & 0xFFFF);
    }

    EXPECT_EQ(StrToHeapAnsi(QString()), nullptr);
    EXPECT_EQ(StrFromAnsiPtr(nullptr, true), QString());
    // The umlaut takes two bytes in UTF-8, so the block must be sized by bytes and not by
    // characters.
    char* copy = StrToHeapAnsi(QStringLiteral("Zürich"));
    EXPECT_EQ(StrFromAnsiPtr(copy, true), QStringLiteral("Zürich"));
    EXPECT_EQ(HeapFreePtr(nullptr), 0);

    char a[4] = {'a', 'b', 'c', 'd'};
    char b[4] = {'w', 'x', 'y', 'z'};
    CopyMemoryDir(0, a, b, 2);  // first to second
    EXPECT_EQ(std::string(b, 4), "abyz");
    // a is still "abcd" here; its first two characters become the "yz" at b + 2.
    CopyMemoryDir(1, a, b + 2, 2);  // second to first
    EXPECT_EQ(std::string(a, 4), "yzcd");
}

TEST(CWindowWrapperTest, FontSizeLimitsAndCreateOnce)
{
    QWidget host;
    const Win::HWND parent = Win::HandleOf(&host);
    CTreeViewCtl tree;
    // 3 and 31 lie just outside the accepted range of 4 to 30, so the height stays 8.
    for (int32_t size : {3, 31})
        tree.SetFontSize(size);
    EXPECT_EQ(tree.Font().lfHeight, 8);
    tree.SetFontSize(4);
    EXPECT_EQ(tree.Font().lfHeight, 4);
    tree.SetFontSize(30);
    tree.SetFontBold(true);
    tree.SetFontName(QString());
    EXPECT_STREQ(tree.Font().lfFaceName, "MS Sans Serif");
    EXPECT_EQ(tree.hFont(), 0);  // not applied before the window exists

    const Win::HWND hWnd = tree.Create(0, 0, 100, 80, parent, 0x50000027, 0x200);
    ASSERT_NE(hWnd, 0);
    QWidget* window = Win::WidgetFromHandle(hWnd);
    EXPECT_TRUE(window->font().bold());  // the earlier change is used by the new window
    // Points become pixels at 72 points to the inch: at 96 dpi, 30 points are 40 pixels.
    EXPECT_EQ(window->font().pixelSize(), 30 * window->logicalDpiY() / 72);
    // A second Create is refused while the window exists.
    EXPECT_EQ(tree.Create(0, 0, 10, 10, parent, 0, 0), 0);
    tree.SetFontItalic(true);
    EXPECT_TRUE(window->font().italic());  // applied at once

    tree.Destroy();
    EXPECT_FALSE(Win::IsWindow(hWnd));
    EXPECT_EQ(tree.hWnd(), 0);
    tree.Destroy();  // nothing the second time
}

}  // namespace
