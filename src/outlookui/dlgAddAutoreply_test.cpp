// The auto-reply template picker: listing, choosing, making, opening and deleting templates.
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <gtest/gtest.h>

#include "controls/dlgGetInput.h"
#include "outlookui/classAutoReply.h"
#include "outlookui/dlgAddAutoreply.h"
#include "outlookui/modOutlookUIGlobals.h"
#include "platform/outlook/Application.h"
#include "platform/outlook/Item.h"
#include "platform/outlook/Items.h"
#include "platform/outlook/MAPIFolder.h"
#include "testing/DialogAnswerer.h"
#include "testing/EngineFixture.h"
#include "testing/QtPrinters.h"
#include "testing/Screenshot.h"
#include "testing/UserInput.h"

#include <QLineEdit>

namespace {

// Runs the real picker against the template folder of a test profile. The tests queue what the
// user does before the picker opens, because GetAutoReplyTemplate does not return until the window
// has ended.
class AutoreplyPickerTest : public ::testing::Test
{
protected:
    AutoreplyPickerTest() : env(false)
    {
        // env is built with false so that this hook is in place before Start is called below.
        env.hooks->CreateAutoReplyFn = [] { gAutoReply = std::make_unique<classAutoReply>(); };
        // gAutoReply is global; dropping it keeps one test's templates object from reaching the
        // next.
        env.cleanups.push_back([] { gAutoReply.reset(); });
        env.Start();
        // Records the subject an item has at the moment it is displayed, not the one it gets
        // later.
        QObject::connect(env.profile.application(), &Outlook::Application::ItemDisplayed,
                         [this](Outlook::ItemPtr item) { displayed << item->Subject(); });
    }

    // A template; id 0 leaves it without an identifier, as templates of old versions are.
    Outlook::ItemPtr addTemplate(int32_t id, const QString& subject)
    {
        Outlook::ItemPtr t = gAutoReply->TemplateFolder()->Items()->Add(Outlook::olMailItem);
        t->SetSubject(subject);
        // The identifier is stored as text, the form in which FillList reads it back.
        if (id != 0)
            t->UserProperties()->Add(classAutoReply::kTemplateProperty, Outlook::olText)->SetValue(QString::number(id));
        t->Save();
        return t;
    }

    // Opens the picker on current, lets act work in it, and returns its answer.
    QString pick(QString& current, const std::function<void(dlgAddAutoreply&)>& act)
    {
        // Queued first: the call below blocks in the modal window, and act is what ends it.
        boxes.dialog<dlgAddAutoreply>(act);
        dlgAddAutoreply picker;
        return picker.GetAutoReplyTemplate(current);
    }

    EngineFixture env;
    DialogAnswerer boxes;
    QStringList displayed;
};

TEST_F(AutoreplyPickerTest, ListsTemplatesAndReturnsTheChoice)
{
    addTemplate(-7, "Negative, stored long ago");
    addTemplate(42, "Away");
    // With equal titles only the identifier can tell the two apart, which the row and the answer
    // checked below depend on.
    addTemplate(43, "Away");  // the same title twice
    // The folder now holds four items, but the picker takes mail items alone and so lists three.
    Outlook::ItemPtr note = gAutoReply->TemplateFolder()->Items()->Add(Outlook::olNoteItem);
    note->SetSubject("A note");
    note->Save();

    QString current = "43";
    EXPECT_EQ(pick(current,
                   [](dlgAddAutoreply& d) {
                       EXPECT_EQ(d.windowTitle(), "Choose Autoreply Template");
                       EXPECT_EQ(d.Label1->text(), "Available Templates:");
                       const QStringList captions{d.cmdNew->text(), d.cmdEdit->text(), d.cmdDelete->text(),
                                                  d.cmdOK->text(), d.cmdCancel->text()};
                       EXPECT_EQ(captions, (QStringList{"&New...", "&Edit...", "&Delete...", "&Select", "&Cancel"}));
                       EXPECT_EQ(d.lstTemplates->count(), 3);
                       EXPECT_EQ(d.TemplateIDs(), (QList<int32_t>{-7, 42, 43}));
                       // "43" is the third identifier, hence row 2, although row 1 has the same
                       // title.
                       EXPECT_EQ(d.lstTemplates->currentRow(), 2);
                       EXPECT_TRUE(d.cmdOK->isEnabled());
                       // The label has a fixed size, so its text must fit the width given to it.
                       EXPECT_LE(d.Label1->sizeHint().width(), d.Label1->width());
                       EXPECT_FALSE(SaveScreenshot(&d, "dlgAddAutoreply").isEmpty());
                       UserInput::Click(d.cmdOK);
                   }),
              "43");
    // A negative identifier is a template like any other.
    EXPECT_EQ(pick(current,
                   [](dlgAddAutoreply& d) {
                       UserInput::ClickItem(d.lstTemplates, d.lstTemplates->model()->index(0, 0));
                       UserInput::Click(d.cmdOK);
                   }),
              "-7");

    QString unset;
    EXPECT_EQ(pick(unset,
                   [](dlgAddAutoreply& d) {
                       // Select can be clicked although nothing is selected, since FillList
                       // enables it for a list with entries. The answer is empty text, distinct
                       // from the cancel marker.
                       EXPECT_TRUE(d.lstTemplates->selectedItems().isEmpty());
                       UserInput::Click(d.cmdOK);
                   }),
              "");
    EXPECT_EQ(unset, "#Ost#Unset#");
    EXPECT_EQ(pick(current, [](dlgAddAutoreply& d) { UserInput::Click(d.cmdCancel); }), "#Ost#Cancel#");
    EXPECT_EQ(pick(current, [](dlgAddAutoreply& d) { d.reject(); }), "#Ost#Cancel#");  // the close box

    QString notANumber = "abc";
    // The bad identifier does not keep the window from opening; it leaves no row selected, so
    // Select answers with empty text, and the error goes to the log.
    EXPECT_EQ(pick(notANumber, [](dlgAddAutoreply& d) { UserInput::Click(d.cmdOK); }), "");
    EXPECT_FALSE(env.log.lines().filter("GetAutoReplyTemplate: ").isEmpty());
}

TEST_F(AutoreplyPickerTest, AnOldTemplateGetsAnIdentifierAndAnEmptyFolderOffersNothing)
{
    // The first pick turns this into "#Ost#Unset#". The second one therefore starts from text that
    // is no number, and selects nothing.
    QString current;
    pick(current, [](dlgAddAutoreply& d) {
        EXPECT_EQ(d.lstTemplates->count(), 0);
        EXPECT_FALSE(d.cmdOK->isEnabled());
        UserInput::Click(d.cmdCancel);
    });
    Outlook::ItemPtr old = addTemplate(0, "From an old version");
    pick(current, [](dlgAddAutoreply& d) {
        ASSERT_EQ(d.TemplateIDs().size(), 1);
        // Opening the picker is enough to give the template its identifier; the window is then
        // cancelled, and the identifier must remain.
        EXPECT_GT(d.TemplateIDs()[0], 0);
        UserInput::Click(d.cmdCancel);
    });
    const QVariant id = old->UserProperties()->Find(classAutoReply::kTemplateProperty)->Value();
    EXPECT_GT(id.toString().toInt(), 0);
    // Shows that the identifier was saved with the item and is not left as an unsaved change.
    EXPECT_TRUE(old->Saved());
}

TEST_F(AutoreplyPickerTest, NewEditAndDelete)
{
    addTemplate(5, "Keep me");
    QString current = "5";
    // The answers are queued in the order the windows appear: the picker, the title prompt, then
    // the picker again.
    boxes.dialog<dlgAddAutoreply>([](dlgAddAutoreply& d) { UserInput::Click(d.cmdNew); });
    boxes.dialog<dlgGetInput>([](dlgGetInput& g) {
        UserInput::Type(g.txtInput, "Holiday");
        UserInput::Click(g.OKButton);
    });
    boxes.dialog<dlgAddAutoreply>([](dlgAddAutoreply& d) {
        // Shown again after New, the list already holds the new template, and it is the one
        // selected: Select takes it at once.
        EXPECT_EQ(d.lstTemplates->count(), 2);
        EXPECT_EQ(d.lstTemplates->item(1)->text(), "Holiday");
        EXPECT_EQ(d.lstTemplates->currentRow(), 1);
        EXPECT_EQ(d.lstTemplates->selectedItems().size(), 1);
        EXPECT_TRUE(d.cmdOK->isEnabled());
        SaveScreenshot(&d, "dlgAddAutoreply-made");
        UserInput::Click(d.cmdOK);
    });
    // One call covers both showings; it returns when Select is clicked in the second.
    const QString made = dlgAddAutoreply().GetAutoReplyTemplate(current);
    ASSERT_FALSE(made.isEmpty());
    EXPECT_EQ(gAutoReply->TemplateDescription(made.toInt()), "Holiday");
    // The recorded subject is empty because the template is displayed while it is being made,
    // before cmdNew_Click sets the title.
    EXPECT_EQ(displayed, QStringList{""});  // the new template opened in an inspector

    // Edit opens the template and cancels the choice.
    EXPECT_EQ(pick(current, [](dlgAddAutoreply& d) { UserInput::Click(d.cmdEdit); }), "#Ost#Cancel#");
    EXPECT_EQ(displayed.last(), "Keep me");

    // No keeps the template; Yes deletes it and the list follows.
    boxes.dialog<dlgAddAutoreply>([](dlgAddAutoreply& d) {
        // The first question is answered with No, so both entries must remain.
        UserInput::Click(d.cmdDelete);
        EXPECT_EQ(d.lstTemplates->count(), 2);
        UserInput::ClickItem(d.lstTemplates, d.lstTemplates->model()->index(0, 0));
        UserInput::Click(d.cmdDelete);
        // The count drops while the picker is still open, which shows that the folder's removal
        // event reached the list.
        EXPECT_EQ(d.lstTemplates->count(), 1);
        EXPECT_EQ(d.lstTemplates->item(0)->text(), "Holiday");
        UserInput::Click(d.cmdCancel);
    });
    // Queued after the picker's script but before the picker runs; the two boxes are answered in
    // this order, No and then Yes.
    boxes.messageBox(vbNo).titled("Are you sure?").containing("Delete template:\r\nKeep me");
    boxes.messageBox(vbYes).titled("Are you sure?");
    dlgAddAutoreply().GetAutoReplyTemplate(current);
    // Checks the folder itself and not just the list: the template can no longer be found by its
    // identifier.
    EXPECT_EQ(gAutoReply->Template(5), nullptr);
}

}  // namespace
