// The rule description control: its text and link table, the look of links, pointing and
// clicking, and each value's editor.
#include <QApplication>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalSpy>
#include <QTest>
#include <QTextBrowser>
#include <gtest/gtest.h>

#include "controls/CRichEditCtl.h"
#include "controls/dlgFindFolder.h"
#include "controls/dlgGetEmailAddress.h"
#include "controls/dlgGetInput.h"
#include "controls/dlgGetOption.h"
#include "rulesui/RuleEditControl.h"
#include "testing/DialogAnswerer.h"
#include "testing/QtPrinters.h"
#include "testing/Screenshot.h"
#include "testing/TextClicks.h"
#include "testing/UserInput.h"

namespace {

class RuleEditControlTest : public ::testing::Test
{
protected:
    RuleEditControlTest()
    {
        control.resize(420, 200);
        control.show();
    }

    // The link entry named so, or an empty one.
    LinkEntry Entry(const QString& name) const
    {
        for (const LinkEntry& e : control.Links())
            if (e.LinkName == name)
                return e;
        return {};
    }
    // The point in the box's own coordinates of the character at a position of the text.
    QPoint PointOf(int32_t position)
    {
        QTextBrowser* box = control.RichEdit()->Box();
        QTextCursor at(box->document());
        at.setPosition(position);
        return box->cursorRect(at).center() + QPoint(2, 0);
    }
    // Clicks the middle of a link with the mouse, as a user does (every line break is one
    // character in the table and in the box).
    void ClickLink(const QString& name)
    {
        const LinkEntry e = Entry(name);
        ASSERT_GT(e.EndPos, e.StartPos) << name.toStdString();
        ClickTextRange(control.RichEdit()->Box(), e.StartPos, e.EndPos);
    }
    // True when exactly the link runs of the table carry the link effect.
    bool OnlyLinksAreLinks() const
    {
        const QString text = control.Text();
        for (int32_t i = 0; i < text.size(); ++i) {
            bool inLink = false;
            for (qsizetype k = 1; k < control.Links().size(); ++k)
                inLink = inLink || (i >= control.Links()[k].StartPos && i < control.Links()[k].EndPos);
            if (((control.RichEdit()->EffectsAt(i) & CFE_LINK) != 0) != inLink) {
                ADD_FAILURE() << "character " << i << " of \"" << text.toStdString() << "\"";
                return false;
            }
        }
        return true;
    }
    static void Answer(DialogAnswerer& boxes, const QString& address)
    {
        boxes.dialog<dlgGetEmailAddress>([address](dlgGetEmailAddress& d) {
            UserInput::Type(d.txtEmail, address);
            UserInput::Click(d.OKButton);
        });
    }
    static void Choose(DialogAnswerer& boxes, const QString& option)
    {
        boxes.dialog<dlgGetOption>([option](dlgGetOption& d) {
            for (QRadioButton* b : d.Option1)
                if (b->text().remove('&') == option)
                    UserInput::Click(b);
            UserInput::Click(d.OKButton);
        });
    }

    RuleEditControl control;
};

TEST_F(RuleEditControlTest, TheLinkTableCountsEveryLineBreakAsOneCharacter)
{
    control.SetText("Apply this rule when the message arrives\r\n  from <a href=\"EditFrom\">select</a>  \r\n\r\n");
    EXPECT_EQ(control.Text().size(), 56);
    EXPECT_TRUE(control.Text().endsWith("  "));
    ASSERT_EQ(control.Links().size(), 2);
    EXPECT_EQ(control.Links()[1].LinkName, "EditFrom");
    EXPECT_EQ(control.Links()[1].StartPos, 48);
    EXPECT_EQ(control.Links()[1].EndPos, 54);

    // Links are blue, underlined and nothing else; the text around them is not.
    CRichEditCtl* box = control.RichEdit();
    EXPECT_EQ(box->EffectsAt(48), CFE_LINK | CFE_UNDERLINE);
    EXPECT_EQ(box->ColorAt(53), Win::RGB(0, 0, 255));
    EXPECT_EQ(box->EffectsAt(47), 0u);

    // The position just after a link still counts as the link.
    EXPECT_EQ(control.LinkAtChar(48), 1);
    EXPECT_EQ(control.LinkAtChar(54), 1);
    EXPECT_EQ(control.LinkAtChar(55), -1);
    EXPECT_EQ(control.LinkAtChar(0), -1);

    control.SetText("one\r\ntwo\r\n\r\n\r\n");
    EXPECT_EQ(control.Text(), "one\rtwo");
    EXPECT_EQ(control.Links().size(), 1);
    EXPECT_EQ(control.LinkAtChar(2), -1);
}

TEST_F(RuleEditControlTest, AClickEditsOnlyTheLinkWithThatExactRange)
{
    RULE rule = NewEmptyRule();
    rule.fromEmail = kUnsetValue;
    control.SetActiveRule(rule);
    QSignalSpy changes(&control, &RuleEditControl::Change);
    {
        DialogAnswerer boxes;  // a range that is not a link's opens nothing
        control.LinkClicked(48, 53);
    }
    DialogAnswerer boxes;
    boxes.dialog<dlgGetEmailAddress>([](dlgGetEmailAddress& d) {
        EXPECT_EQ(d.txtEmail->text(), "");  // "select" is offered as empty
        UserInput::Type(d.txtEmail, "ann@x.org");
        UserInput::Click(d.OKButton);
    });
    control.LinkClicked(48, 54);
    EXPECT_EQ(control.ActiveRule().fromEmail, "ann@x.org");
    EXPECT_EQ(changes.count(), 1);
    EXPECT_TRUE(control.Text().contains("from ann@x.org"));
}

TEST_F(RuleEditControlTest, TheTextEditorsCancelKeepAndEmptyLeavesSelect)
{
    RULE rule = NewEmptyRule();
    rule.toEmail = kUnsetValue;
    rule.SubjectContains = "old";
    control.SetActiveRule(rule);
    QSignalSpy changes(&control, &RuleEditControl::Change);
    DialogAnswerer boxes;
    boxes.dialog<dlgGetEmailAddress>([](dlgGetEmailAddress& d) { UserInput::Click(d.CancelButton); });
    ClickLink("EditTo");
    EXPECT_EQ(control.ActiveRule().toEmail, kUnsetValue);
    EXPECT_EQ(changes.count(), 0);

    Answer(boxes, "");
    ClickLink("EditTo");
    EXPECT_EQ(control.ActiveRule().toEmail, kUnsetValue);
    EXPECT_EQ(changes.count(), 1);

    boxes.dialog<dlgGetInput>([](dlgGetInput& d) {
        EXPECT_EQ(d.windowTitle(), "Subject contents");
        EXPECT_EQ(d.txtInput->text(), "old");
        UserInput::Type(d.txtInput, "new words");
        UserInput::Click(d.OKButton);
    });
    ClickLink("EditSubject");
    EXPECT_EQ(control.ActiveRule().SubjectContains, "new words");
}

TEST_F(RuleEditControlTest, OptionEditorsForCopyReadAndImportance)
{
    RULE rule = NewEmptyRule();
    GrowRuleActions(rule);
    rule.action.TargetFolder[0] = "Inbox";
    rule.action.MarkAsRead[0] = true;
    rule.action.ChangeImportanceTo[0] = "H";
    control.SetActiveRule(rule);
    QSignalSpy changes(&control, &RuleEditControl::Change);
    DialogAnswerer boxes;

    Choose(boxes, "Copy");
    ClickLink("EditMove-0");
    EXPECT_TRUE(control.ActiveRule().action.Copy[0]);
    EXPECT_TRUE(Entry("EditCopy-0").EndPos > 0);

    Choose(boxes, "Do not mark as read (leave alone)");
    ClickLink("EditRead-0");
    EXPECT_FALSE(control.ActiveRule().action.MarkAsRead[0]);
    EXPECT_EQ(Entry("EditRead-0").EndPos, 0);  // the line went

    boxes.dialog<dlgGetOption>([](dlgGetOption& d) { UserInput::Click(d.CancelButton); });
    ClickLink("EditImportance-0");
    EXPECT_EQ(control.ActiveRule().action.ChangeImportanceTo[0], "H");

    Choose(boxes, "Normal");
    ClickLink("EditImportance-0");
    EXPECT_EQ(control.ActiveRule().action.ChangeImportanceTo[0], "N");
    EXPECT_EQ(changes.count(), 4);

    // An unknown code survives a cancelled editor too.
    rule.action.ChangeImportanceTo[0] = "Q";
    control.SetActiveRule(rule);
    boxes.dialog<dlgGetOption>([](dlgGetOption& d) { UserInput::Click(d.CancelButton); });
    ClickLink("EditImportance-0");
    EXPECT_EQ(control.ActiveRule().action.ChangeImportanceTo[0], "Q");
}

// The importance choice opens with the keyboard on the stored value, so Down from "Normal" goes
// to "Low", as the user sees it.
TEST_F(RuleEditControlTest, TheImportanceChoiceOpensOnTheStoredValue)
{
    RULE rule = NewEmptyRule();
    GrowRuleActions(rule);
    rule.action.ChangeImportanceTo[0] = "N";
    control.SetActiveRule(rule);
    DialogAnswerer boxes;
    boxes.dialog<dlgGetOption>([](dlgGetOption& d) {
        ASSERT_TRUE(UserInput::ActivateWindow(&d));
        ASSERT_TRUE(d.focusWidget());
        EXPECT_EQ(d.focusWidget(), d.Option1[1]);
        EXPECT_EQ(d.Option1[1]->text(), "Normal");
        EXPECT_TRUE(d.Option1[1]->isChecked());
        SaveScreenshot(&d, "dlgGetOption-importance-normal");
        ASSERT_TRUE(UserInput::PressKey(&d, Qt::Key_Down));
        ASSERT_TRUE(UserInput::PressAccessKey(&d, Qt::Key_O));
    });
    ClickLink("EditImportance-0");
    EXPECT_EQ(control.ActiveRule().action.ChangeImportanceTo[0], "L");
}

TEST_F(RuleEditControlTest, TheDeleteLinkClearsTheFlagAndGoes)
{
    RULE rule = NewEmptyRule();
    rule.action.Delete = true;
    rule.StopProcessing = true;
    control.SetActiveRule(rule);
    QSignalSpy changes(&control, &RuleEditControl::Change);
    ClickLink("EditProcess");  // no editor, nothing changes
    EXPECT_EQ(changes.count(), 0);
    ClickLink("EditDelete");
    EXPECT_FALSE(control.ActiveRule().action.Delete);
    EXPECT_EQ(changes.count(), 1);
    EXPECT_FALSE(control.Text().contains("Delete original message"));
}

TEST_F(RuleEditControlTest, ValuesCannotForgeLinksAndSlotsAreRangeChecked)
{
    RULE rule = NewEmptyRule();
    rule.SubjectContains = "a</a> <a href=\"EditDelete\">b";
    rule.fromEmail = "<a href=\"EditMove-7\">x</a>";
    control.SetActiveRule(rule);
    ASSERT_EQ(control.Links().size(), 3);
    EXPECT_EQ(control.Links()[1].LinkName, "EditFrom");
    EXPECT_EQ(control.Links()[2].LinkName, "EditSubject");
    EXPECT_TRUE(control.Text().contains(rule.SubjectContains));
    const LinkEntry subject = Entry("EditSubject");
    EXPECT_EQ(subject.EndPos - subject.StartPos, rule.SubjectContains.size());

    // Markup given by a host that names slots the rule does not have opens nothing.
    QSignalSpy changes(&control, &RuleEditControl::Change);
    control.SetText("<a href=\"EditRead-9\">x</a> <a href=\"TargetFolder-0\">y</a> <a href=\"EditRead--1\">z</a>");
    DialogAnswerer boxes;
    for (int i = 1; i < 4; ++i) {
        control.SetText("<a href=\"EditRead-9\">x</a> <a href=\"TargetFolder-0\">y</a> <a href=\"EditRead--1\">z</a>");
        control.LinkClicked(control.Links()[i].StartPos, control.Links()[i].EndPos);
    }
    EXPECT_EQ(changes.count(), 0);
}

TEST_F(RuleEditControlTest, PointingShowsTheHandAndClickingOpensTheEditor)
{
    RULE rule = NewEmptyRule();
    rule.fromEmail = "old@x.org";
    control.SetActiveRule(rule);
    SaveScreenshot(&control, "RuleEditControl");
    QWidget* viewport = control.RichEdit()->Box()->viewport();
    const LinkEntry from = Entry("EditFrom");
    // CR counts one, as the document does, so text positions are document positions here.
    const QPoint onLink = control.RichEdit()->Box()->viewport()->mapFrom(control.RichEdit()->Box(), PointOf(from.StartPos + 2));
    const QPoint offLink = control.RichEdit()->Box()->viewport()->mapFrom(control.RichEdit()->Box(), PointOf(3));

    QMouseEvent moveOn(QEvent::MouseMove, onLink, viewport->mapToGlobal(onLink), Qt::NoButton, Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(viewport, &moveOn);
    EXPECT_EQ(viewport->cursor().shape(), Qt::PointingHandCursor);
    QMouseEvent moveOff(QEvent::MouseMove, offLink, viewport->mapToGlobal(offLink), Qt::NoButton, Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(viewport, &moveOff);
    EXPECT_EQ(viewport->cursor().shape(), Qt::ArrowCursor);

    DialogAnswerer boxes;
    Answer(boxes, "new@x.org");
    // Two quick clicks open one editor, once the clicks have been handled.
    ASSERT_TRUE(UserInput::ClickAt(viewport, onLink));
    ASSERT_TRUE(UserInput::ClickAt(viewport, onLink));
    EXPECT_EQ(boxes.pending(), 1);
    QCoreApplication::processEvents();
    EXPECT_EQ(boxes.asked().size(), 1);
    EXPECT_EQ(control.ActiveRule().fromEmail, "new@x.org");

    // Nothing stays selected.
    QTextBrowser* box = control.RichEdit()->Box();
    QTextCursor cursor(box->document());
    cursor.setPosition(0);
    cursor.setPosition(5, QTextCursor::KeepAnchor);
    box->setTextCursor(cursor);
    EXPECT_FALSE(box->textCursor().hasSelection());

    control.Kill();
    control.Kill();
    EXPECT_EQ(control.RichEdit(), nullptr);
    EXPECT_EQ(control.ActiveRule().fromEmail, "new@x.org");
}

TEST_F(RuleEditControlTest, LinksClickedOneAfterAnotherEachOpenTheirEditor)
{
    // A sender, then a subject word, then a folder, as a user fills a new rule in.
    RULE rule = NewEmptyRule();
    rule.fromEmail = kUnsetValue;
    rule.SubjectContains = kUnsetValue;
    GrowRuleActions(rule);
    rule.action.TargetFolder[0] = "\\\\Personal Folders\\Gone";
    control.SetActiveRule(rule);
    ASSERT_TRUE(OnlyLinksAreLinks());
    QSignalSpy changes(&control, &RuleEditControl::Change);

    DialogAnswerer boxes;
    Answer(boxes, "ann@x.org");
    ClickLink("EditFrom");
    EXPECT_EQ(control.ActiveRule().fromEmail, "ann@x.org");
    EXPECT_TRUE(OnlyLinksAreLinks()) << "after the first click";

    boxes.dialog<dlgGetInput>([](dlgGetInput& d) {
        UserInput::Type(d.txtInput, "invoice");
        UserInput::Click(d.OKButton);
    });
    ClickLink("EditSubject");
    EXPECT_EQ(control.ActiveRule().SubjectContains, "invoice");
    EXPECT_TRUE(OnlyLinksAreLinks()) << "after the second click";

    // The folder picker opens at the folder exactly as stored, so a folder that cannot be found
    // is searched for by its path.
    boxes.dialog<dlgFindFolder>([](dlgFindFolder& d) {
        EXPECT_EQ(d.txtSearch->text(), "\\\\Personal Folders\\Gone");
        UserInput::Click(d.CancelButton);
    });
    ClickLink("TargetFolder-0");
    EXPECT_EQ(boxes.pending(), 0);
    EXPECT_EQ(changes.count(), 2);
    EXPECT_TRUE(OnlyLinksAreLinks()) << "after the third click";
    SaveScreenshot(&control, "RuleEditControl-after-clicks");
}

}  // namespace
