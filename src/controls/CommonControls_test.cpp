// Covers CImageListCtl, CListViewCtl, CRichEditCtl, CTreeViewCtl and modWvSubclass.
// The tree, list, rich-edit and image-list wrappers on real widgets, with their notifications.
#include <QPainter>
#include <QTextBrowser>
#include <QTreeWidget>
#include <QWidget>
#include <gtest/gtest.h>
#include <vector>

#include "controls/CImageListCtl.h"
#include "controls/CListViewCtl.h"
#include "controls/CRichEditCtl.h"
#include "controls/CTreeViewCtl.h"
#include "controls/modWvSubclass.h"

namespace {

// A parent window hooked to record the notification codes it gets.
class NotifiedParent : public IMessageTarget
{
public:
    // The hook goes on the window member; the destructor body takes it off again while that window
    // still exists, since members are destroyed after the body has run.
    NotifiedParent() { Subclass(Win::HandleOf(&window), this, QStringLiteral("test parent")); }
    ~NotifiedParent() override { Unsubclass(Win::HandleOf(&window)); }
    Win::HWND hWnd() { return Win::HandleOf(&window); }

    Win::LRESULT Message(int32_t ID, Win::HWND, uint32_t uMsg, Win::WPARAM, Win::LPARAM lParam) override
    {
        if (uMsg != Win::WM_NOTIFY)
            return CallOldWindowProc(ID);
        // The tree and link records read below begin with this header, so its code can be looked
        // at before it is known which larger record lParam points to.
        const auto* header = reinterpret_cast<const Win::NMHDR*>(lParam);
        codes.push_back(header->code);
        if (header->code == TVN_SELCHANGED)
            selectedData = reinterpret_cast<const NMTREEVIEW*>(lParam)->itemNew.lParam;
        if (header->code == EN_LINK)
            link = reinterpret_cast<const ENLINK*>(lParam)->chrg;
        return 0;
    }

    QWidget window;
    std::vector<int32_t> codes;
    int32_t selectedData = 0;
    CHARRANGE link;
};

TEST(CTreeViewCtlTest, ItemsWalkingAndSelection)
{
    // Declared before the tree so that it is destroyed after it: the tree's window is a child of
    // this one. The other notification tests keep the same order.
    NotifiedParent parent;
    CTreeViewCtl tree;
    // The style is the same value that the folder view passes as kTreeStyle.
    ASSERT_NE(tree.Create(0, 0, 200, 150, parent.hWnd(), 0x50000027, 0x200), 0);
    EXPECT_EQ(tree.GetSelection(), 0);

    const HTREEITEM root = tree.AddItem(0, QStringLiteral("Mailbox"), -1, -1, 0, -1, 0);
    const HTREEITEM inbox = tree.AddItem(root, QStringLiteral("Inbox"), 58, 58, 0, 1, 7);
    const HTREEITEM sent = tree.AddItem(root, QStringLiteral("Sent"), 60, 60, 0, -1, 9);
    TVITEM bare;
    bare.hItem = root;
    ASSERT_TRUE(tree.GetItem(bare));
    EXPECT_EQ(bare.lParam, 0);  // only the text was set
    EXPECT_EQ(tree.ItemText(inbox), "Inbox");
    EXPECT_EQ(tree.GetChild(root), inbox);
    EXPECT_EQ(tree.GetNextSibling(inbox), sent);
    EXPECT_EQ(tree.GetNextSibling(sent), 0);
    EXPECT_EQ(tree.GetChild(sent), 0);

    // Scrolling an item into view and selecting it are separate requests; the notification checked
    // below is the one for the selection.
    EXPECT_TRUE(tree.Select(sent, TVGN_FIRSTVISIBLE));
    tree.SelectItem(sent);
    EXPECT_EQ(tree.GetSelection(), sent);
    ASSERT_FALSE(parent.codes.empty());
    EXPECT_EQ(parent.codes.back(), TVN_SELCHANGED);
    // 9 is the item data given to Sent above; it comes back through itemNew.lParam of the
    // notification record.
    EXPECT_EQ(parent.selectedData, 9);

    tree.DeleteAllItems();
    EXPECT_EQ(tree.GetSelection(), 0);
    EXPECT_EQ(tree.GetChild(0), 0);
    EXPECT_EQ(tree.ItemText(inbox), QString());  // handles of deleted items name nothing
}

TEST(CListViewCtlTest, CheckBoxesTextsAndSelection)
{
    NotifiedParent parent;
    CListViewCtl list;
    ASSERT_NE(list.Create(0, 0, 300, 150, parent.hWnd(), 0x5000800D, 0x200), 0);
    list.AddColumn(0, QString(), 20, -1, -1, 0x802, false, 0);
    list.AddColumn(1, QStringLiteral("Rule"), 120, 1, -1, 0, false, 0);
    list.SetExtendedStyle(list.GetExtendedStyle() | LVS_EX_FULLROWSELECT | LVS_EX_CHECKBOXES);
    EXPECT_EQ(list.GetSelectedItem(), -1);
    EXPECT_EQ(list.AddItem(0, QString(), -1, 0), 0);
    EXPECT_EQ(list.AddItem(1, QString(), -1, 42), 1);
    // More text goes in than can be read back: of 300 characters, 254 are returned.
    list.SetItemText(1, 1, QString(300, QLatin1Char('x')));
    EXPECT_EQ(list.GetItemText(1, 1).size(), 254);

    LVITEM data;
    data.mask = LVIF_PARAM;
    data.iItem = 0;
    ASSERT_NE(list.GetItem(data), 0);
    EXPECT_EQ(data.lParam, 0);

    list.SetItemChecked(1, true);
    EXPECT_TRUE(list.GetItemChecked(1));
    // The state image read back is 1 for the checked row and 0 for the unchecked one.
    EXPECT_EQ(list.GetItemStateImage(1), 1);
    EXPECT_EQ(list.GetItemStateImage(0), 0);
    EXPECT_EQ(list.List()->topLevelItem(1)->checkState(0), Qt::Checked);
    EXPECT_EQ(parent.codes.back(), LVN_ITEMCHANGED);

    list.SetSelectedItem(0);
    list.SetSelectedItem(1);
    EXPECT_EQ(list.GetSelectedItem(), 1);
    EXPECT_EQ(list.GetNextItem(1, LVNI_SELECTED), -1);  // single selection: item 0 let go
    // An index of -1 clears the selection instead of choosing a row.
    list.SetSelectedItem(-1);
    EXPECT_EQ(list.GetSelectedItem(), -1);

    // The search starts at -1, ahead of row 0, so that the first row takes part as well. No row
    // carries 43, which gives -1; row 1 was added with 42.
    LVFINDINFO find;
    find.flags = LVFI_PARAM;
    find.lParam = 43;
    EXPECT_EQ(list.FindItem(-1, find), -1);
    find.lParam = 42;
    EXPECT_EQ(list.FindItem(-1, find), 1);
}

TEST(CRichEditCtlTest, EffectsColoursAndPositionsOfMultiLineText)
{
    NotifiedParent parent;
    CRichEditCtl edit;
    ASSERT_NE(edit.Create(0, 0, 300, 120, parent.hWnd(), 0x50000804, 0x200), 0);
    parent.window.resize(320, 140);
    parent.window.show();
    edit.SetText(QStringLiteral("abc"));
    EXPECT_EQ(edit.GetText(), "abc");
    edit.SetText(QString());
    EXPECT_EQ(edit.GetText(), "");

    // Positions count in this string, where a line break is two characters: "bob" starts at 8 + 2
    // + 5 = 15 and "end" at 20.
    const QString text = QStringLiteral("line one\r\nfrom bob\r\nend");
    edit.SetText(text);
    const int32_t bob = static_cast<int32_t>(text.indexOf(QLatin1String("bob")));
    edit.SetSel(bob, bob + 3);
    EXPECT_EQ(edit.Box()->textCursor().selectedText(), "bob");
    EXPECT_EQ(edit.Selection().cpMin, bob);

    edit.SetSelEffects(CFE_BOLD);
    edit.SetSelEffects(CFE_LINK | CFE_UNDERLINE);
    EXPECT_EQ(edit.EffectsAt(bob), CFE_LINK | CFE_UNDERLINE);  // bold went off
    // The end of a range is exclusive: 3 to 7 colours positions 3, 4, 5 and 6, which is why 2 and
    // 7 are checked for not having the colour.
    edit.SetSel(3, 7);
    edit.SetSelColor(Win::RGB(0, 0, 255));
    EXPECT_EQ(edit.ColorAt(3), Win::RGB(0, 0, 255));
    EXPECT_EQ(edit.ColorAt(6), Win::RGB(0, 0, 255));
    EXPECT_NE(edit.ColorAt(7), Win::RGB(0, 0, 255));
    EXPECT_NE(edit.ColorAt(2), Win::RGB(0, 0, 255));

    // The point of a character gives back that character's position in the given text.
    QTextBrowser* box = edit.Box();
    QTextCursor at(box->document());
    // The document counts each line break as one position, so the "end" at 20 in the string is at
    // 20 - 2 = 18 here.
    at.setPosition(static_cast<int>(text.indexOf(QLatin1String("end"))) - 2);  // two separators fewer
    // cursorRect is in viewport coordinates and has to be mapped to the box, frame included. The
    // two extra pixels move the point off the character's left edge and into it.
    const QPoint point = box->viewport()->mapTo(box, box->cursorRect(at).center() + QPoint(2, 0));
    EXPECT_EQ(edit.CharFromPos(point.x(), point.y()), text.indexOf(QLatin1String("end")));

    // Only the notifications the mask asks for are sent.
    edit.ApplyEventMask(0);
    // Calls made earlier in the test may have left codes behind; the check for none must cover
    // only the SetSel that follows.
    parent.codes.clear();
    edit.SetSel(0, 2);
    EXPECT_TRUE(parent.codes.empty());
    edit.ApplyEventMask(ENM_SELCHANGE);
    // A different range from the one before, so that the selection really changes and there is
    // something to report.
    edit.SetSel(0, 3);
    ASSERT_FALSE(parent.codes.empty());
    EXPECT_EQ(parent.codes.back(), EN_SELCHANGE);

    edit.ShowScrollBar(SB_VERT, false);
    EXPECT_EQ(box->verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);
}

TEST(CImageListCtlTest, AppendsRemovesAndDestroysOnce)
{
    QPixmap picture(16, 16);
    picture.fill(Qt::red);
    const Win::HICON icon = Win::CreateIcon(picture);
    CImageListCtl list;
    const Win::HIMAGELIST handle = list.Create(16, 16, Win::ILC_COLOR32, 0, -1);
    ASSERT_NE(handle, 0);
    // A list that already has a handle refuses a second Create and answers 0.
    EXPECT_EQ(list.Create(16, 16, Win::ILC_COLOR32, 0, -1), 0);
    // The same icon can be added repeatedly; each time it takes the next index, counted from 0.
    for (int32_t expected : {0, 1, 2})
        EXPECT_EQ(list.AddIcon(icon), expected);
    list.RemoveAll();
    // After RemoveAll the list is still usable, and its numbering starts again at 0.
    EXPECT_EQ(list.AddIcon(icon), 0);
    list.Destroy();
    EXPECT_FALSE(Win::ImageList_IsList(handle));
    EXPECT_EQ(list.hImageList(), 0);
    // The handle is already 0 here, so this second call has to pass without effect.
    list.Destroy();
    Win::DestroyIcon(icon);
}

}  // namespace
