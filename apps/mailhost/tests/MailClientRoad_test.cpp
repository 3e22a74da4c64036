// Covers MailHost.cpp, ExplorerWindow.cpp and ItemWindow.cpp with the add-in loaded, in one process.
// The mail client run in this process with its windows (offscreen, not headless) and its add-in,
// driven as a user drives it: only QTest mouse and key events on the real widgets. What it leaves
// behind is then checked by headless runs of the client program.
#include "CommandBarsView.h"
#include "ExplorerWindow.h"
#include "ItemWindow.h"
#include "MailHost.h"
#include "core/modRuleRecords.h"
#include "store/classRulesDatabase.h"
#include "testing/DialogAnswerer.h"
#include "testing/QtPrinters.h"
#include "testing/RulesSnapshot.h"
#include "testing/Screenshot.h"
#include "testing/TempHome.h"
#include "testing/UserInput.h"

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QPointer>
#include <QProcess>
#include <QPushButton>
#include <QStatusBar>
#include <QTableWidget>
#include <QTest>
#include <QTextBrowser>
#include <QToolBar>
#include <QTreeWidget>
#include <gtest/gtest.h>

namespace {

QString plain(QString text) { return text.remove(QLatin1Char('&')); }

ExplorerWindow* mainWindow()
{
    for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* window = qobject_cast<ExplorerWindow*>(w); window && window->isVisible())
            return window;
    return nullptr;
}

ItemWindow* openItemWindow()
{
    for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* window = qobject_cast<ItemWindow*>(w); window && window->isVisible())
            return window;
    return nullptr;
}

// Opens a menu of the main window's menu bar and clicks one of its entries with the mouse.
void clickMenu(const QString& menuText, const QString& entryText)
{
    ExplorerWindow* window = mainWindow();
    ASSERT_TRUE(window);
    ASSERT_TRUE(UserInput::ChooseMenu(window, {menuText, entryText}));
}

// Ostrel > Rules > Manage (by rule)... by keys from the main window: the Rules menu opens on its
// first entry, and Return opens it (R, which Run Rules... shares, would move on to that one). The
// rules list is left in rules once it has the keyboard.
void OpenRulesListByKeys(QWidget*& rules)
{
    using UserInput::PressKey;
    ExplorerWindow* window = mainWindow();
    ASSERT_TRUE(window);
    ASSERT_TRUE(PressKey(window, Qt::Key_O, Qt::AltModifier));
    ASSERT_TRUE(UserInput::TypeKeys(window, "r"));
    auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
    ASSERT_TRUE(menu && menu->activeAction());
    ASSERT_EQ(plain(menu->activeAction()->text()), "Manage (by rule)...");
    ASSERT_TRUE(PressKey(window, Qt::Key_Return));
    rules = nullptr;
    ASSERT_TRUE(QTest::qWaitFor([&] {
        for (QWidget* w : QApplication::topLevelWidgets())
            if (w->inherits("dlgManageRulesOutlookStyle") && w->isVisible())
                rules = w;
        return rules && rules->isActiveWindow();
    }, 5000)) << "the rules list did not open";
}

class MailClientRoad : public ::testing::Test
{
protected:
    QString homeDir() const { return home.path("home"); }
    QString dataFolder() const { return homeDir() + "/.local/share/Ostrel/Outlook"; }

    QString writeFile(const QString& path, const QByteArray& bytes)
    {
        QDir().mkpath(QFileInfo(path).path());
        QFile f(path);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
        return path;
    }

    static QByteArray message(const QString& from, const QString& subject)
    {
        return QStringLiteral("From: %1\r\nTo: user@example.com\r\nSubject: %2\r\n"
                              "Date: Mon, 1 Jan 2024 10:00:00 +0000\r\n\r\nText of %2.\r\n")
            .arg(from, subject)
            .toUtf8();
    }

    // The client program, headless, on the same home.
    QProcess::ExitStatus runHeadless(const QStringList& arguments, int* exitCode, QString* out, QString* err)
    {
        QProcess p;
        p.start(QStringLiteral(MAILHOST_PATH), QStringList{"--home", homeDir(), "--headless"} + arguments);
        EXPECT_TRUE(p.waitForFinished(120000));
        *exitCode = p.exitCode();
        *out = QString::fromUtf8(p.readAllStandardOutput());
        *err = QString::fromUtf8(p.readAllStandardError());
        return p.exitStatus();
    }

    // Runs the client with its windows on the home, carrying out script once it waits for the user.
    int runWithWindows(const QStringList& createFolders, const std::function<void()>& script)
    {
        MailHost::Options options;
        options.headless = false;
        options.createFolders = createFolders;
        // The client's own environment, as main() sets it for --home.
        qputenv("HOME", homeDir().toLocal8Bit());
        qputenv("XDG_DATA_HOME", (homeDir() + "/.local/share").toLocal8Bit());
        qputenv("XDG_CONFIG_HOME", (homeDir() + "/.config").toLocal8Bit());
        QDir().mkpath(homeDir() + "/.local/share");
        QDir().mkpath(homeDir() + "/.config");
        MailHost host(options);
        bool ran = false;
        QObject::connect(&host, &MailHost::ready, &host, [&] {
            if (ran)
                return;
            ran = true;
            script();
            // Whatever the script did, the client quits as a user makes it quit.
            if (mainWindow())
                clickMenu("File", "Exit");
        });
        const int status = host.run();
        EXPECT_TRUE(ran) << "the client never waited for the user";
        return status;
    }

    TempHome home;
};

TEST_F(MailClientRoad, ATemplateWrittenInTheItemWindowIsWhatAnAutoReplyRuleAnswersWith)
{
    // Mail from Ann is filed by a rule, so that the backlog shows in the status bar.
    writeFile(dataFolder() + "/Incoming Mail.csv",
              "8,1\r\nFrom,1\r\nTo,1\r\nIncluding this text in subject,1\r\nIncluding this text in body,1\r\n"
              "Target Folder,1\r\nCopy or Move,1\r\nStop Processing?,3\r\nMark as read,3\r\n"
              "@example.org,,,,\\\\Personal Folders\\Inbox\\Filed,M,TRUE,FALSE\r\n");
    QByteArray backlog;
    for (int i = 1; i <= 200; ++i)
        backlog += "From x Mon Jan  1 10:00:00 2024\n" + message("bob@example.org", QString("Backlog %1").arg(i)) + "\n";
    const QString box = writeFile(home.path("mail/backlog.mbox"), backlog);

    QStringList statuses;
    const int status = runWithWindows({"Inbox\\Filed"}, [&] {
        ExplorerWindow* window = mainWindow();
        ASSERT_TRUE(window);
        // File › Deliver Mail...: the backlog comes in, and the status bar says how far the filing is.
        {
            DialogAnswerer boxes;
            boxes.openFile(box);
            clickMenu("File", "Deliver Mail...");
        }
        ASSERT_TRUE(QTest::qWaitFor([&] {
            const QString now = window->statusBar()->currentMessage();
            if (!now.isEmpty() && (statuses.isEmpty() || statuses.last() != now))
                statuses << now;
            return now.contains("none waiting");
        }, 60000)) << qPrintable(statuses.join('\n'));
        SaveScreenshot(window, "mailhostProgress");

        // Mail Tools › Autoreply Templates...: New asks for the title, then Edit opens the template
        // in the item window.
        DialogAnswerer boxes;
        // The add-in's own windows, known here by their class names.
        boxes.dialog([](QDialog& picker) {
            EXPECT_STREQ(picker.metaObject()->className(), "dlgAddAutoreply");
            UserInput::Click(picker.findChild<QPushButton*>("cmdNew"));
        });
        boxes.dialog([](QDialog& input) {
            EXPECT_STREQ(input.metaObject()->className(), "dlgGetInput");
            QTest::keyClicks(input.findChild<QLineEdit*>("txtInput"), "Away");
            for (QPushButton* button : input.findChildren<QPushButton*>())
                if (plain(button->text()) == "OK")
                    UserInput::Click(button);
        });
        boxes.dialog([](QDialog& picker) {
            auto* list = picker.findChild<QListWidget*>("lstTemplates");
            ASSERT_EQ(list->count(), 1);
            EXPECT_EQ(list->item(0)->text(), "Away");
            UserInput::ClickItem(list, list->model()->index(0, 0));
            UserInput::Click(picker.findChild<QPushButton*>("cmdEdit"));
        });
        clickMenu("Mail Tools", "Autoreply Templates...");
        boxes.verify();

        ItemWindow* item = nullptr;
        ASSERT_TRUE(QTest::qWaitFor([&] { return (item = openItemWindow()) != nullptr; }, 5000));
        EXPECT_EQ(item->findChild<QLineEdit*>("txtSubject")->text(), "Away");
        auto* body = item->findChild<QPlainTextEdit*>("txtBody");
        body->setFocus();
        QTest::keyClicks(body, "I am away until Monday, <-[SenderName]->.");
        SaveScreenshot(item, "mailhostTemplateWindow");
        UserInput::Click(item->findChild<QPushButton*>("cmdSaveClose"));
        EXPECT_TRUE(QTest::qWaitFor([] { return openItemWindow() == nullptr; }, 5000));
    });
    EXPECT_EQ(status, 0);
    ASSERT_FALSE(statuses.isEmpty());
    EXPECT_TRUE(statuses.first().contains("waiting in the watched folders")) << qPrintable(statuses.join('\n'));
    EXPECT_EQ(statuses.last(), "200 message(s) filed; none waiting");

    // The template as stored, with the identifier an auto-reply rule names. The user's own
    // addresses are given once, and kept by the profile.
    int code = 0;
    QString out, err;
    runHeadless({"--run", "0", "--dump-json", "--address", "Me@Example.com", "--address", "user@example.com"}, &code, &out, &err);
    ASSERT_EQ(code, 0) << qPrintable(err);
    QString templateId;
    for (const QString& line : out.split('\n', Qt::SkipEmptyParts)) {
        const QJsonObject o = QJsonDocument::fromJson(line.toUtf8()).object();
        if (o["subject"].toString() == "Away")
            templateId = o["userProperties"].toObject()["OstTemplateID"].toString();
    }
    ASSERT_FALSE(templateId.isEmpty()) << qPrintable(out);

    {
        classRulesDatabase db;
        ASSERT_TRUE(db.OpenDatabase(dataFolder() + "/Rules.mdb"));
        RULE rule = NewEmptyRule();
        rule.name = "Answer everybody";
        rule.fromEmail = "@example.com";
        rule.enabled = true;
        rule.action.ActionCount = 1;
        rule.action.AutoReply[0] = templateId;
        ASSERT_TRUE(db.AddUpdateRule(rule));
    }
    // Ann is answered; the user's own mail to the user is not.
    const QString mail = writeFile(home.path("mail/ann.eml"),
                                   "Message-ID: <question@example.com>\r\n" + message("Ann Lee <ann@example.com>", "Are you in?"));
    const QString own = writeFile(home.path("mail/own.eml"), message("Me <ME@example.COM>", "Note to self"));
    runHeadless({"--until-idle", "--deliver", mail, "--deliver", own}, &code, &out, &err);
    ASSERT_EQ(code, 0) << qPrintable(err);
    QStringList replies;
    for (QDirIterator it(homeDir() + "/.local/share/OstrelMail/profiles/Outlook/outbox", QDir::Files); it.hasNext();) {
        QFile f(it.next());
        if (f.open(QIODevice::ReadOnly))
            replies << QString::fromUtf8(f.readAll());
    }
    ASSERT_EQ(replies.size(), 1) << qPrintable(err);
    EXPECT_TRUE(replies[0].contains("Subject: Away")) << qPrintable(replies[0]);
    EXPECT_TRUE(replies[0].contains("I am away until Monday, Ann Lee.")) << qPrintable(replies[0]);
    // To Ann by her name, from the address she wrote to.
    EXPECT_TRUE(replies[0].contains("\r\nTo: Ann Lee <ann@example.com>\r\n")) << qPrintable(replies[0]);
    EXPECT_TRUE(replies[0].contains("\r\nFrom: Outlook <user@example.com>\r\n")) << qPrintable(replies[0]);
    EXPECT_TRUE(replies[0].contains("\r\nIn-Reply-To: <question@example.com>\r\n")) << qPrintable(replies[0]);
    EXPECT_TRUE(replies[0].contains("\r\nReferences: <question@example.com>\r\n")) << qPrintable(replies[0]);
}

// A rule made with the keys alone, from the main window to the stored rule: Alt and the menus'
// access keys to the rules list, Tab and Space to New Rule..., the wizard's check items ticked with
// Space once their initial made them current, each value given through its link (Tab to it, then
// Return) and the access keys of the wizard's buttons. Mail the rule then files proves it stored.
TEST_F(MailClientRoad, ARuleMadeWithTheKeysAloneFilesNewMail)
{
    using UserInput::PressKey;
    using UserInput::TypeKeys;
    // Tab until the description's link with that text has the keyboard, then Return on it; the
    // link's editor runs before this returns.
    const auto followLink = [](QWidget* window, const QString& text) {
        auto* box = window->findChild<QWidget*>("RichTextBoxLinks1")->findChild<QTextBrowser*>();
        ASSERT_TRUE(box);
        ASSERT_TRUE(QTest::qWaitForWindowActive(window));
        ASSERT_TRUE(UserInput::TabUntil(window, [&] { return box->hasFocus() && box->textCursor().selectedText() == text; }))
            << qPrintable(text) << " is not a link of " << qPrintable(box->toPlainText());
        ASSERT_TRUE(PressKey(window, Qt::Key_Return));
        QCoreApplication::processEvents();
    };
    // Tab to the wizard's check list, which takes the keyboard on its first line, then the keys to
    // the line and Space.
    const auto tick = [](QWidget* wizard, const QString& keys) {
        ASSERT_TRUE(UserInput::TabTo(wizard, wizard->findChild<QWidget*>("ListPicture")));
        ASSERT_TRUE(TypeKeys(wizard, keys));
        ASSERT_TRUE(PressKey(wizard, Qt::Key_Space));
    };
    const int status = runWithWindows({"Inbox\\Clients"}, [&] {
        ExplorerWindow* window = mainWindow();
        ASSERT_TRUE(window);
        // The walk starts with the keyboard in the main window (the offscreen test platform gives
        // a window shown after another test's no keyboard by itself).
        ASSERT_TRUE(UserInput::ActivateWindow(window));
        DialogAnswerer boxes;
        // Each dialog takes the keyboard once it is up, as it does for the user.
        boxes.dialog([&](QDialog& wizard) {
            ASSERT_TRUE(QTest::qWaitForWindowActive(&wizard));
            EXPECT_EQ(wizard.windowTitle(), "Rules Wizard");
            tick(&wizard, "f");  // from address(es)
            followLink(&wizard, "select");
            UserInput::PressAccessKey(&wizard, Qt::Key_N);  // Next
            tick(&wizard, "");  // move it to the specified folder, the first line
            followLink(&wizard, "select");
            SaveScreenshot(&wizard, "road-keys-wizard");
            const QString preview = wizard.findChild<QTextBrowser*>()->toPlainText();
            EXPECT_TRUE(preview.contains("from ann@example.com")) << qPrintable(preview);
            EXPECT_TRUE(preview.contains("move it to \\\\Personal Folders\\Inbox\\Clients")) << qPrintable(preview);
            UserInput::PressAccessKey(&wizard, Qt::Key_N);  // Next
            UserInput::PressAccessKey(&wizard, Qt::Key_F);  // Finish
        });
        boxes.dialog([](QDialog& address) {
            ASSERT_TRUE(QTest::qWaitForWindowActive(&address));
            EXPECT_STREQ(address.metaObject()->className(), "dlgGetEmailAddress");
            TypeKeys(&address, "ann@example.com");
            UserInput::PressAccessKey(&address, Qt::Key_O);  // OK
        });
        boxes.dialog([](QDialog& picker) {
            ASSERT_TRUE(QTest::qWaitForWindowActive(&picker));
            EXPECT_STREQ(picker.metaObject()->className(), "dlgFindFolder");
            TypeKeys(&picker, "Clients");
            PressKey(&picker, Qt::Key_Return);
        });

        QWidget* rules = nullptr;
        OpenRulesListByKeys(rules);
        ASSERT_TRUE(rules);
        ASSERT_TRUE(UserInput::TabTo(rules, rules->findChild<QPushButton*>("cmdNewRule")));
        ASSERT_TRUE(PressKey(rules, Qt::Key_Space));
        EXPECT_EQ(boxes.pending(), 0);
        auto* list = rules->findChild<QTreeWidget*>();
        ASSERT_TRUE(list);
        ASSERT_EQ(list->topLevelItemCount(), 1);
        EXPECT_TRUE(list->topLevelItem(0)->text(1).contains("ann@example.com")) << qPrintable(list->topLevelItem(0)->text(1));
        SaveScreenshot(rules, "road-keys-rules-list");
        const QPointer<QWidget> shown(rules);  // the window deletes itself once closed
        UserInput::PressAccessKey(rules, Qt::Key_C);  // Close
        EXPECT_TRUE(QTest::qWaitFor([&shown] { return !shown || !shown->isVisible(); }, 5000));
    });
    EXPECT_EQ(status, 0);

    int code = 0;
    QString out, err;
    const QString mail = writeFile(home.path("mail/ann.eml"), message("ann@example.com", "Quarterly figures"));
    runHeadless({"--until-idle", "--deliver", mail, "--dump-json"}, &code, &out, &err);
    ASSERT_EQ(code, 0) << qPrintable(err);
    QString folder;
    for (const QString& line : out.split('\n', Qt::SkipEmptyParts)) {
        const QJsonObject o = QJsonDocument::fromJson(line.toUtf8()).object();
        if (o["subject"].toString() == "Quarterly figures")
            folder = o["folder"].toString();
    }
    EXPECT_EQ(folder, "\\\\Personal Folders\\Inbox\\Clients") << qPrintable(err);
}

// Each of the wizard's twelve lines made current by the keys alone, by Down from the first line
// and by its initial typed on the line above it (the first line's from the last), then ticked
// with Space: the description shows what it adds, and a second Space takes it away again.
TEST_F(MailClientRoad, EveryLineOfTheWizardIsTickedByTheKeys)
{
    using UserInput::PressKey;
    const struct
    {
        int page;
        int row;
        const char* initial;
        const char* described;
    } lines[] = {
        {1, 0, "f", "  from select"},
        {1, 1, "t", "  to select"},
        {1, 2, "w", "  if the subject contains select"},
        {1, 3, "w", "  if the message contains select"},
        {1, 4, "D", "Do not process any more rules"},
        {2, 0, "m", "move it to select"},
        {2, 1, "d", "Delete original message"},
        {2, 2, "c", "copy it to select"},
        {2, 3, "m", "and change to normal importance"},
        {2, 4, "m", "and mark as read"},
        {2, 5, "f", "forward to select"},
        {2, 6, "a", "autoreply using template select"},
    };
    const int status = runWithWindows({}, [&] {
        ASSERT_TRUE(UserInput::ActivateWindow(mainWindow()));
        DialogAnswerer boxes;
        boxes.dialog([&](QDialog& wizard) {
            ASSERT_TRUE(QTest::qWaitForWindowActive(&wizard));
            QWidget* list = wizard.findChild<QWidget*>("ListPicture");
            auto* description = wizard.findChild<QTextBrowser*>();
            ASSERT_TRUE(list && description);
            ASSERT_TRUE(UserInput::TabTo(&wizard, list));
            int page = 1;
            for (const auto& line : lines) {
                SCOPED_TRACE(line.described);
                if (line.page != page) {
                    ASSERT_TRUE(UserInput::PressAccessKey(&wizard, Qt::Key_N));  // Next
                    ASSERT_TRUE(UserInput::TabTo(&wizard, list));
                    page = line.page;
                }
                const auto tickShows = [&](const char* road) {
                    ASSERT_TRUE(PressKey(&wizard, Qt::Key_Space));
                    EXPECT_TRUE(description->toPlainText().contains(line.described)) << road << ": " << qPrintable(description->toPlainText());
                    if (line.page == 2 && line.row == 4 && QByteArray(road) == "initial")
                        SaveScreenshot(&wizard, "road-keys-wizard-mark-as-read");
                    ASSERT_TRUE(PressKey(&wizard, Qt::Key_Space));
                    EXPECT_FALSE(description->toPlainText().contains(line.described)) << road << ": " << qPrintable(description->toPlainText());
                };
                // The first line is current when the list takes the keyboard; Home goes back to it.
                if (line.page != 1 || line.row != 0) {
                    ASSERT_TRUE(PressKey(&wizard, Qt::Key_Home));
                }
                for (int i = 0; i < line.row; ++i)
                    ASSERT_TRUE(PressKey(&wizard, Qt::Key_Down));
                tickShows("Down");
                ASSERT_TRUE(PressKey(&wizard, line.row == 0 ? Qt::Key_End : Qt::Key_Home));
                for (int i = 1; i < line.row; ++i)
                    ASSERT_TRUE(PressKey(&wizard, Qt::Key_Down));
                ASSERT_TRUE(UserInput::TypeKeys(&wizard, line.initial));
                tickShows("initial");
            }
            UserInput::PressAccessKey(&wizard, Qt::Key_C);  // Cancel
        });
        // Alt+O, R, Return; Tab to New Rule... and Space.
        QWidget* rules = nullptr;
        OpenRulesListByKeys(rules);
        ASSERT_TRUE(rules);
        ASSERT_TRUE(UserInput::TabTo(rules, rules->findChild<QPushButton*>("cmdNewRule")));
        ASSERT_TRUE(PressKey(rules, Qt::Key_Space));
        EXPECT_EQ(boxes.pending(), 0);
        const QPointer<QWidget> shown(rules);
        UserInput::PressAccessKey(rules, Qt::Key_C);  // Close
        EXPECT_TRUE(QTest::qWaitFor([&shown] { return !shown || !shown->isVisible(); }, 5000));
    });
    EXPECT_EQ(status, 0);
}

}  // namespace

namespace {

// The toolbar's "Find Folder" box: a name that matches no folder and Return open the folder
// picker once, also when the name is an entry of the box's list (a folder found once and since
// gone); its Cancel ends the search.
TEST_F(MailClientRoad, AnUnknownFolderNameAndReturnOpenOnePicker)
{
    int code = 0;
    QString out, err;
    runHeadless({"--run", "0"}, &code, &out, &err);
    ASSERT_EQ(code, 0) << qPrintable(err);
    {
        classRulesDatabase db;
        ASSERT_TRUE(db.OpenDatabase(dataFolder() + "/Rules.mdb"));
        db.SaveOption("Toolbar", "FindFolders", "Gone Folder\r\n");
    }
    const int status = runWithWindows({}, [&] {
        ExplorerWindow* window = mainWindow();
        ASSERT_TRUE(window);
        auto* combo = window->findChild<QComboBox*>("Ost Find Folder");
        ASSERT_TRUE(combo);
        ASSERT_EQ(combo->findText("Gone Folder"), 0);
        for (const QString& typed : {QStringLiteral("No Such Folder"), QStringLiteral("Gone Folder")}) {
            // A second picker, should one come, is recorded and cancelled.
            DialogAnswerer boxes(DialogAnswerer::Lenient);
            boxes.dialog([&](QDialog& picker) {
                EXPECT_STREQ(picker.metaObject()->className(), "dlgFindFolder");
                QTest::qWait(100);  // the user reads the picker before cancelling
                for (QPushButton* button : picker.findChildren<QPushButton*>())
                    if (plain(button->text()) == "Cancel")
                        UserInput::Click(button);
            });
            ASSERT_TRUE(UserInput::Type(combo, typed));
            ASSERT_TRUE(UserInput::PressKey(window, Qt::Key_Return));
            QTest::qWait(100);
            EXPECT_EQ(boxes.asked().size(), 1) << "one Return, one picker: " << qPrintable(typed);
        }
    });
    EXPECT_EQ(status, 0);
}

}  // namespace

namespace {

// The keyboard's road from a message selected with the arrow keys to the add-in's toolbar, where
// "File In" files it through the folder picker and "Mark as spam" marks the other one.
TEST_F(MailClientRoad, FileInAndMarkAsSpamAreReachedByKeysFromAMessageSelectedWithTheArrows)
{
    int code = 0;
    QString out, err;
    const QString first = writeFile(home.path("mail/first.eml"), message("Ann Lee <ann@example.com>", "Project plan"));
    const QString second = writeFile(home.path("mail/second.eml"), message("Win Big <win@example.net>", "Cheap pills"));
    runHeadless({"--until-idle", "--deliver", first, "--deliver", second}, &code, &out, &err);
    ASSERT_EQ(code, 0) << qPrintable(err);

    const auto press = [](Qt::Key key, Qt::KeyboardModifiers modifiers = {}) {
        ASSERT_TRUE(UserInput::PressKey(mainWindow(), key, modifiers));
        QCoreApplication::processEvents();
    };
    const auto focusedText = [] {
        auto* button = qobject_cast<QAbstractButton*>(QApplication::focusWidget());
        return button ? plain(button->text()) : QString();
    };
    // In the item list, the arrow keys up or down to the message.
    const auto selectWithArrows = [&](const QString& subject) {
        ExplorerWindow* window = mainWindow();
        QTableWidget* list = window->itemList();
        ASSERT_TRUE(UserInput::TabTo(window, list));
        int target = -1;
        for (int row = 0; row < list->rowCount(); ++row)
            if (list->item(row, 1)->text() == subject)
                target = row;
        ASSERT_GE(target, 0) << qPrintable(subject);
        press(Qt::Key_Down);
        for (int i = 0; i < 10 && list->currentRow() != target; ++i)
            press(list->currentRow() < target ? Qt::Key_Down : Qt::Key_Up);
        ASSERT_EQ(list->selectionModel()->selectedRows().size(), 1);
        ASSERT_EQ(list->selectionModel()->selectedRows().first().row(), target);
    };
    // F10, then Ctrl+Tab past the client's toolbar to the add-in's.
    const auto toTheAddinsToolbar = [&] {
        press(Qt::Key_F10);
        press(Qt::Key_Tab, Qt::ControlModifier);
        press(Qt::Key_Tab, Qt::ControlModifier);
        ASSERT_EQ(focusedText(), "Go to folder:");
    };

    const int status = runWithWindows({"Inbox\\Filed"}, [&] {
        ExplorerWindow* window = mainWindow();
        ASSERT_TRUE(window);
        ASSERT_TRUE(UserInput::ActivateWindow(window));
        ASSERT_TRUE(QTest::qWaitFor([&] { return window->itemList()->rowCount() == 2; }, 5000));

        selectWithArrows("Project plan");
        toTheAddinsToolbar();
        press(Qt::Key_Right);
        ASSERT_EQ(focusedText(), "File In");
        SaveScreenshot(window, "mailhostFileInByKeys");
        // The folder picker, answered by keys too: Tab to the folder tree, arrows to the folder,
        // Tab to OK.
        DialogAnswerer boxes;
        boxes.dialog([](QDialog& picker) {
            EXPECT_STREQ(picker.metaObject()->className(), "dlgFindFolder");
            auto* tree = picker.findChild<QWidget*>("OutlookFolderView1");
            ASSERT_TRUE(tree);
            ASSERT_TRUE(UserInput::ActivateWindow(&picker));
            for (int i = 0; i < 20 && !tree->isAncestorOf(QApplication::focusWidget()); ++i)
                UserInput::PressKey(&picker, Qt::Key_Tab);
            ASSERT_TRUE(tree->isAncestorOf(QApplication::focusWidget()));
            // Right opens a folder's branch, Down goes to the next folder shown.
            auto* folders = qobject_cast<QTreeWidget*>(QApplication::focusWidget());
            ASSERT_TRUE(folders);
            const auto at = [&] {
                QTreeWidgetItem* item = folders->currentItem();
                return item && item->parent() ? item->parent()->text(0) + "\\" + item->text(0) : QString();
            };
            for (int i = 0; i < 30 && at() != "Inbox\\Filed"; ++i) {
                QTreeWidgetItem* item = folders->currentItem();
                const bool closed = item && item->childCount() > 0 && !item->isExpanded();
                UserInput::PressKey(&picker, closed ? Qt::Key_Right : Qt::Key_Down);
            }
            ASSERT_EQ(at(), "Inbox\\Filed");
            ASSERT_TRUE(UserInput::TabTo(&picker, picker.findChild<QWidget*>("OKButton")));
            UserInput::PressKey(&picker, Qt::Key_Return);
        });
        press(Qt::Key_Return);
        boxes.verify();
        // The window takes the keyboard back when the picker closes, where it was: in the list.
        ASSERT_TRUE(UserInput::ActivateWindow(window));
        EXPECT_EQ(QApplication::focusWidget(), window->itemList());

        ASSERT_TRUE(QTest::qWaitFor([&] { return window->itemList()->rowCount() == 1; }, 5000));
        selectWithArrows("Cheap pills");
        toTheAddinsToolbar();
        press(Qt::Key_Left);  // round to the last button
        ASSERT_EQ(focusedText(), "Mark as spam");
        press(Qt::Key_Return);
    });
    EXPECT_EQ(status, 0);

    // What the store holds: the first message filed, with a rule for its sender; the second
    // marked as spam.
    runHeadless({"--run", "0", "--dump-json"}, &code, &out, &err);
    ASSERT_EQ(code, 0) << qPrintable(err);
    QString planFolder;
    QJsonObject pills;
    for (const QString& line : out.split('\n', Qt::SkipEmptyParts)) {
        const QJsonObject o = QJsonDocument::fromJson(line.toUtf8()).object();
        if (o["subject"].toString() == "Project plan")
            planFolder = o["folder"].toString();
        if (o["subject"].toString() == "Cheap pills")
            pills = o;
    }
    EXPECT_EQ(planFolder, "\\\\Personal Folders\\Inbox\\Filed") << qPrintable(out);
    EXPECT_EQ(pills["userProperties"].toObject()["Ost-SpamCorpusBad"].toVariant().toInt(), 1) << qPrintable(out);
    const QStringList rules = RulesSnapshot(dataFolder() + "/Rules.mdb");
    EXPECT_TRUE(std::any_of(rules.begin(), rules.end(), [](const QString& rule) {
        return rule.contains("ann@example.com") && rule.contains("\\Inbox\\Filed");
    })) << "File In makes a rule for the sender: " << qPrintable(rules.join('\n'));
}

}  // namespace

namespace {

// Two messages selected together in the item list: "Is Item Spam?" can be pressed and opens one
// "Spam Results" window for each.
TEST_F(MailClientRoad, IsItemSpamOpensAWindowForEachSelectedMessage)
{
    int code = 0;
    QString out, err;
    const QString first = writeFile(home.path("mail/first.eml"), message("Ann Lee <ann@example.com>", "Project plan"));
    const QString second = writeFile(home.path("mail/second.eml"), message("Win Big <win@example.net>", "Cheap pills"));
    runHeadless({"--until-idle", "--deliver", first, "--deliver", second}, &code, &out, &err);
    ASSERT_EQ(code, 0) << qPrintable(err);
    {
        classRulesDatabase db;
        ASSERT_TRUE(db.OpenDatabase(dataFolder() + "/Rules.mdb"));
        db.SaveOptionBoolean("Toolbar", "Show Is Item Spam", true);
    }
    const auto resultWindows = [] {
        QList<QWidget*> shown;
        for (QWidget* w : QApplication::topLevelWidgets())
            if (w->inherits("dlgSpamCheck") && w->isVisible())
                shown << w;
        return shown;
    };

    const int status = runWithWindows({}, [&] {
        ExplorerWindow* window = mainWindow();
        ASSERT_TRUE(window);
        ASSERT_TRUE(UserInput::ActivateWindow(window));
        QTableWidget* list = window->itemList();
        ASSERT_TRUE(QTest::qWaitFor([&] { return list->rowCount() == 2; }, 5000));
        ASSERT_TRUE(UserInput::TabTo(window, list));
        ASSERT_TRUE(UserInput::PressKey(window, Qt::Key_A, Qt::ControlModifier));
        ASSERT_EQ(list->selectionModel()->selectedRows().size(), 2);
        window->commandBarsView()->sync();
        QCoreApplication::processEvents();

        QToolBar* bar = window->commandBarsView()->toolBar("Ostrel");
        ASSERT_TRUE(bar);
        QWidget* check = nullptr;
        for (QAction* action : bar->actions())
            if (plain(action->text()) == "Is Item Spam?")
                check = bar->widgetForAction(action);
        ASSERT_TRUE(check);
        SaveScreenshot(window, "mailhostIsItemSpamTwoSelected");
        ASSERT_TRUE(UserInput::Click(check));
        ASSERT_TRUE(QTest::qWaitFor([&] { return resultWindows().size() == 2; }, 5000)) << resultWindows().size();
        for (QWidget* result : resultWindows()) {
            EXPECT_EQ(result->windowTitle(), "Spam Results");
            EXPECT_FALSE(result->findChild<QLineEdit*>("txtScore")->text().isEmpty());
        }
        SaveScreenshot(resultWindows().first(), "mailhostSpamResults");
        // The windows may lie one over the other: each OK is pressed once it is on top.
        for (int i = 0; i < 4 && !resultWindows().isEmpty(); ++i) {
            for (QWidget* result : resultWindows()) {
                auto* ok = result->findChild<QPushButton*>("OKButton");
                if (UserInput::WhyUnreachable(ok).isEmpty()) {
                    ASSERT_TRUE(UserInput::Click(ok));
                }
            }
        }
        EXPECT_TRUE(QTest::qWaitFor([&] { return resultWindows().isEmpty(); }, 5000));
    });
    EXPECT_EQ(status, 0);
}

}  // namespace
