// Renaming attachments: the list, the Change button's state, renames that work and names that are
// refused without changing the item.
#include <QDir>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <gtest/gtest.h>

#include "outlookui/dlgRenameAttachments.h"
#include "platform/outlook/Item.h"
#include "platform/outlook/NameSpace.h"
#include "testing/DialogAnswerer.h"
#include "testing/QtPrinters.h"
#include "testing/Screenshot.h"
#include "testing/TempHome.h"
#include "testing/TestProfile.h"
#include "testing/UserInput.h"

namespace {

// Each test makes a mail in the test profile, queues the answers for the windows to come and then
// calls RenameAttachments. The call is modal, so what the lambda does to the window happens inside
// it, and the item is checked once it has returned.
class RenameAttachmentsTest : public ::testing::Test
{
protected:
    // The content is derived from the name, so "a.txt" holds "content of a.txt". After a rename
    // the bytes still tell which attachment they came from.
    Outlook::ItemPtr mailWith(const QStringList& names)
    {
        TestProfile::Mail m;
        m.subject = "With files";
        for (const QString& n : names)
            m.attachments.append({n, ("content of " + n).toUtf8()});
        return profile.addMail(profile.inbox(), m);
    }
    static QStringList names(const Outlook::ItemPtr& item)
    {
        QStringList out;
        // Attachments are numbered from 1, so the loop includes Count() itself.
        for (int i = 1; i <= item->Attachments()->Count(); ++i)
            out << item->Attachments()->Item(i)->DisplayName();
        return out;
    }
    // Opens the window for item and lets act work in it, expecting that many error messages.
    void open(const Outlook::ItemPtr& item, const std::function<void(dlgRenameAttachments&)>& act, int errors = 0)
    {
        // The answers are queued before the window is shown, because nothing after
        // RenameAttachments runs until the window has been closed. The closing click is added
        // here, so act must leave the window open.
        boxes.dialog<dlgRenameAttachments>([act](dlgRenameAttachments& d) {
            act(d);
            UserInput::Click(d.OKButton);
        });
        // One box is queued for each refused rename, so errors has to equal the number of Change
        // clicks that fail.
        for (int i = 0; i < errors; ++i)
            boxes.messageBox(vbOK).titled("Error").containing("Couldn't rename attachment");
        dlgRenameAttachments().RenameAttachments(item);
    }

    // Members are built in this order and destroyed in reverse, so the home exists before the
    // profile is made and outlives it.
    TempHome home;
    TestProfile profile;
    DialogAnswerer boxes;
};

TEST_F(RenameAttachmentsTest, RenamesKeepTheContentAndTheSelectedPosition)
{
    Outlook::ItemPtr item = mailWith({"a.txt", "b.txt"});
    open(item, [](dlgRenameAttachments& d) {
        EXPECT_EQ(d.windowTitle(), "Rename Attachments");
        EXPECT_EQ(d.Frame1->title(), "Rename");
        EXPECT_EQ(d.Label1->text(), "Current name:");
        EXPECT_EQ(d.Label2->text(), "New name:");
        EXPECT_EQ(d.cmdChange->text(), "&Change");
        EXPECT_EQ(d.OKButton->text(), "Cl&ose");
        EXPECT_TRUE(d.txtCurrentName->isReadOnly());
        // The first attachment comes selected.
        EXPECT_EQ(d.lstAttachments->currentRow(), 0);
        EXPECT_EQ(d.txtCurrentName->text(), "a.txt");
        EXPECT_FALSE(d.cmdChange->isEnabled());
        // The unchanged name leaves Change disabled, while "A.txt" enables it: the comparison with
        // the current name heeds case.
        UserInput::Type(d.txtNewName, "a.txt");
        EXPECT_FALSE(d.cmdChange->isEnabled());
        UserInput::Type(d.txtNewName, "A.txt");
        EXPECT_TRUE(d.cmdChange->isEnabled());
        // Clicking the selected entry keeps what was typed.
        UserInput::ClickItem(d.lstAttachments, d.lstAttachments->model()->index(0, 0));
        EXPECT_EQ(d.txtNewName->text(), "A.txt");
        UserInput::Type(d.txtNewName, "report 2007.txt");
        EXPECT_FALSE(SaveScreenshot(&d, "dlgRenameAttachments").isEmpty());
        UserInput::Click(d.cmdChange);
        // The list is filled again: position 0 now holds b.txt.
        EXPECT_EQ(d.lstAttachments->count(), 2);
        EXPECT_EQ(d.lstAttachments->currentRow(), 0);
        EXPECT_EQ(d.txtCurrentName->text(), "b.txt");
        EXPECT_EQ(d.txtNewName->text(), "");
    });
    // The renamed copy is attached at the end and the old attachment deleted, so a.txt, b.txt
    // becomes b.txt, report 2007.txt. That is also why row 0 shows b.txt after the click.
    EXPECT_EQ(names(item), (QStringList{"b.txt", "report 2007.txt"}));
    // Position 2 is the renamed file, and it must still carry the bytes of a.txt.
    EXPECT_EQ(item->Attachments()->Item(2)->Data(), "content of a.txt");
    EXPECT_TRUE(item->Saved());

    // One attachment: after a rename it is selected again under its new name.
    Outlook::ItemPtr single = mailWith({"only.pdf"});
    // With a single attachment the kept position 0 is the renamed one itself, so its new name
    // shows as the current name.
    open(single, [](dlgRenameAttachments& d) {
        UserInput::Type(d.txtNewName, "renamed.pdf");
        UserInput::Click(d.cmdChange);
        EXPECT_EQ(d.lstAttachments->currentRow(), 0);
        EXPECT_EQ(d.txtCurrentName->text(), "renamed.pdf");
    });
    EXPECT_EQ(names(single), QStringList{"renamed.pdf"});
}

TEST_F(RenameAttachmentsTest, NamesThatAreNoFileNamesAreRefused)
{
    Outlook::ItemPtr item = mailWith({"a.txt"});
    // Three names hold a separator, one is the parent folder and one is only blanks.
    const QStringList refused{"../escape.txt", "sub/dir.txt", "back\\slash.txt", "..", "   "};
    // The five typed names and the pasted one make six refusals, hence six error boxes. The window
    // stays open through them all, so each refusal must leave it usable for the next name.
    open(item, [&](dlgRenameAttachments& d) {
        for (const QString& name : refused) {
            UserInput::Type(d.txtNewName, name);
            UserInput::Click(d.cmdChange);
        }
        // No key types a control character; pasted, it is refused too.
        UserInput::Paste(d.txtNewName, "bell\a.txt");
        EXPECT_EQ(d.txtNewName->text(), "bell\a.txt");
        UserInput::Click(d.cmdChange);
    }, int(refused.size()) + 1);
    EXPECT_EQ(names(item), QStringList{"a.txt"});
    // The temporary folders sit directly in the temp folder, so "../escape.txt" taken as a path
    // from one of them would land here.
    EXPECT_FALSE(QFile::exists(QDir(QDir::tempPath()).filePath("escape.txt")));
    // Nothing is left in the temporary folder.
    EXPECT_TRUE(QDir(QDir::tempPath()).entryList({"OstrelRename-*"}, QDir::Dirs).isEmpty());
}

TEST_F(RenameAttachmentsTest, NamesThatAreNoPathsAreTakenHoweverLongTheyAre)
{
    // 130 characters, 256 bytes in UTF-8: more than a file name may hold.
    const QString cyrillic = QString(126, QChar(0x0416)) + ".pdf";
    // 126 letters of two bytes each make 252, and ".pdf" adds 4. That is one byte over the 255
    // that common file systems allow for a name.
    ASSERT_EQ(cyrillic.toUtf8().size(), 256);
    // Dots are refused only when "." or ".." is the whole name, so dots inside a name or at its
    // start must pass.
    for (const QString& wanted : {QString("report..final.pdf"), QString("...hidden"), cyrillic}) {
        SCOPED_TRACE(wanted.toStdString());
        Outlook::ItemPtr item = mailWith({"a.pdf"});
        open(item, [&](dlgRenameAttachments& d) {
            UserInput::Paste(d.txtNewName, wanted);
            UserInput::Click(d.cmdChange);
        });
        // The display name keeps the full text, even where the file behind it had to be cut.
        EXPECT_EQ(names(item), QStringList{wanted});
        const Outlook::AttachmentPtr renamed = item->Attachments()->Item(1);
        EXPECT_EQ(renamed->Data(), "content of a.pdf");
        // A cut name must keep its extension. The second half of the condition lets "...hidden"
        // through, which has none.
        EXPECT_TRUE(renamed->FileName().endsWith(".pdf") || !wanted.endsWith(".pdf")) << qPrintable(renamed->FileName());
        // Without its last four characters the file name must be a beginning of the wanted name,
        // so a cut may only take from the end of the stem. "...hidden" is compared as "...hi",
        // which still holds.
        EXPECT_TRUE(wanted.startsWith(renamed->FileName().chopped(4))) << qPrintable(renamed->FileName());
    }
}

TEST_F(RenameAttachmentsTest, ARefusedNameIsSaidWhy)
{
    Outlook::ItemPtr item = mailWith({"a.txt"});
    const struct
    {
        const char* name;
        const char* why;
    } cases[] = {
        {"sub/dir.txt", "the name holds a folder separator"},
        {"back\\slash.txt", "the name holds a folder separator"},
        {"..", "\"..\" names a folder, not a file"},
        {".", "\".\" names a folder, not a file"},
    };
    // The window is scripted here rather than through open, because each box is checked for its
    // own reason and not just for the common start of the message.
    boxes.dialog<dlgRenameAttachments>([&](dlgRenameAttachments& d) {
        for (const auto& c : cases) {
            UserInput::Type(d.txtNewName, c.name);
            UserInput::Click(d.cmdChange);
        }
        UserInput::Click(d.OKButton);
    });
    // The boxes are queued in the order of the cases, the order in which the clicks raise them.
    for (const auto& c : cases)
        boxes.messageBox(vbOK).titled("Error").containing(QString("Couldn't rename attachment: ") + c.why);
    dlgRenameAttachments().RenameAttachments(item);
    boxes.verify();
    EXPECT_EQ(names(item), QStringList{"a.txt"});
}

TEST_F(RenameAttachmentsTest, AFailedSaveKeepsTheOldAttachment)
{
    Outlook::ItemPtr item = mailWith({"a.txt"});
    // Set up after the mail is made, so that building the mail cannot use up the failure meant for
    // the rename.
    profile.ns()->InjectFailure(Outlook::FailOp::Save, Outlook::Error::OperationFailed, "Disk full", 1);
    open(item, [](dlgRenameAttachments& d) {
        UserInput::Type(d.txtNewName, "b.txt");
        UserInput::Click(d.cmdChange);
    }, 1);
    // Exactly the old name must remain: neither a lost a.txt nor a b.txt left beside it.
    EXPECT_EQ(names(item), QStringList{"a.txt"});
}

}  // namespace
