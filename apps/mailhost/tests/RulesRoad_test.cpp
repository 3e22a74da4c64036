// Covers the windows of src/rulesui as MailHost.cpp opens them.
// The rule windows walked in the real client as a new user walks them, with mouse clicks and
// typed keys only; then the rules made this way file new mail in a headless run of the client.
#include "MailHost.h"
#include "testing/DialogAnswerer.h"
#include "testing/LoopbackDnsServer.h"
#include "testing/Screenshot.h"
#include "testing/TextClicks.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLineEdit>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QProcess>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>
#include <QTextBrowser>
#include <QTimer>
#include <QTreeWidget>
#include <gtest/gtest.h>

namespace {

// ---- Finding what is on the screen ----

QMainWindow* Explorer()
{
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w->inherits("ExplorerWindow") && w->isVisible())
            return static_cast<QMainWindow*>(w);
    return nullptr;
}

// The visible top-level window of a class, once it is there.
QWidget* WindowOf(const char* className)
{
    QWidget* found = nullptr;
    const bool shown = QTest::qWaitFor([&] {
        for (QWidget* w : QApplication::topLevelWidgets())
            if (w->inherits(className) && w->isVisible())
                found = w;
        return found != nullptr;
    }, 5000);
    return shown ? found : nullptr;
}

template <class W = QWidget>
W* Child(QWidget* parent, const char* name)
{
    W* child = parent ? parent->findChild<W*>(QString::fromLatin1(name)) : nullptr;
    EXPECT_NE(child, nullptr) << name;
    return child;
}

using UserInput::ChooseFrom;
using UserInput::ChooseMenu;

void Click(QWidget* parent, const char* button)
{
    UserInput::Click(Child<QPushButton>(parent, button));
}

void Type(QWidget* parent, const char* box, const QString& text)
{
    UserInput::Type(Child<QLineEdit>(parent, box), text);
}

void Choose(QWidget* parent, const char* name, const QString& text)
{
    auto* combo = Child<QComboBox>(parent, name);
    ASSERT_TRUE(UserInput::Choose(combo, text));
    EXPECT_EQ(combo->currentText(), text);
}

// A click on a line of the wizard's check list (its lines are drawn on the list's canvas).
void ClickListLine(QWidget* wizard, int line)
{
    QWidget* list = Child(wizard, "slbOptions");
    QWidget* canvas = list ? list->findChild<QWidget*>(QStringLiteral("ListPicture")) : nullptr;
    ASSERT_NE(canvas, nullptr);
    int top = 0, height = 0;
    for (int i = 0; i <= line; ++i) {
        top += height;
        ASSERT_TRUE(QMetaObject::invokeMethod(list, "LineHeight", Q_RETURN_ARG(int, height), Q_ARG(int, i)));
    }
    constexpr int kTwipsPerPixel = 15;
    UserInput::ClickAt(canvas, QPoint(40, (top + height / 2) / kTwipsPerPixel));
}

// The rule description of a window: its text box.
QTextBrowser* Description(QWidget* window)
{
    QWidget* control = Child(window, "RichTextBoxLinks1");
    return control ? control->findChild<QTextBrowser*>() : nullptr;
}

// Clicks a value of the description: the first place where text is written.
void ClickValue(QWidget* window, const QString& text)
{
    QTextBrowser* box = Description(window);
    ASSERT_NE(box, nullptr);
    ASSERT_TRUE(ClickText(box, text)) << text.toStdString() << " is not in " << box->toPlainText().toStdString();
}

QTreeWidgetItem* FindItem(QTreeWidget* tree, const QString& text)
{
    for (int column = 0; column < tree->columnCount(); ++column) {
        const QList<QTreeWidgetItem*> found = tree->findItems(text, Qt::MatchContains | Qt::MatchRecursive, column);
        if (!found.isEmpty())
            return found.first();
    }
    return nullptr;
}

// ---- The home the client runs on ----

QString Home() { return QString::fromLocal8Bit(qgetenv("HOME")); }

void WriteFile(const QString& path, const QByteArray& bytes)
{
    QDir().mkpath(QFileInfo(path).path());
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly)) << path.toStdString();
    f.write(bytes);
}

QByteArray Message(const QString& from, const QString& subject)
{
    return QStringLiteral("From %1 Mon Jan  1 10:00:00 2024\nFrom: %1\nTo: user@example.com\nSubject: %2\n"
                          "Date: Mon, 1 Jan 2024 10:00:00 +0000\n\nText of %2.\n\n")
        .arg(from, subject)
        .toUtf8();
}

// ---- The walk ----

// Everything the user does, in order; the dialogs each step opens are answered by clicks and keys
// on the dialogs themselves.
void Walk(QMainWindow* explorer, DialogAnswerer& boxes)
{
    // Ostrel > Rules > Manage (by rule)...
    ASSERT_TRUE(ChooseMenu(explorer, {"Ostrel", "Rules", "Manage (by rule)..."}));
    QWidget* rules = WindowOf("dlgManageRulesOutlookStyle");
    ASSERT_NE(rules, nullptr);
    auto* list = Child(rules, "RulesList1")->findChild<QTreeWidget*>();
    ASSERT_NE(list, nullptr);
    ASSERT_EQ(list->topLevelItemCount(), 1);  // the rule the old rule files brought

    // A new rule in the wizard: a sender, a subject word and a folder, each through its link.
    boxes.dialog([&](QDialog& wizard) {
        EXPECT_EQ(wizard.windowTitle(), "Rules Wizard");
        ClickListLine(&wizard, 0);  // from ...
        ClickValue(&wizard, "select");
        ClickListLine(&wizard, 2);  // with ... in the subject
        ClickValue(&wizard, "select");
        ClickListLine(&wizard, 4);  // do not process any further rules
        Click(&wizard, "cmdNext");
        ClickListLine(&wizard, 0);  // move it to the ... folder
        ClickValue(&wizard, "select");
        const QString preview = Description(&wizard)->toPlainText();
        EXPECT_TRUE(preview.contains("from ann@example.com")) << preview.toStdString();
        EXPECT_TRUE(preview.contains("subject contains invoice")) << preview.toStdString();
        EXPECT_TRUE(preview.contains("\\\\Personal Folders\\Inbox\\Clients")) << preview.toStdString();
        Click(&wizard, "cmdNext");
        Type(&wizard, "txtRuleName", "Ann's invoices");
        SaveScreenshot(&wizard, "road-wizard");
        Click(&wizard, "OKButton");
    });
    boxes.dialog([](QDialog& d) {
        Type(&d, "txtEmail", "ann@example.com");
        Click(&d, "OKButton");
    });
    boxes.dialog([](QDialog& d) {
        Type(&d, "txtInput", "invoice");
        Click(&d, "OKButton");
    });
    boxes.dialog([](QDialog& d) {
        EXPECT_EQ(d.windowTitle(), "Select Folder");
        Type(&d, "txtSearch", "Clients");
        auto* matches = Child(&d, "OutlookFolderView2")->findChild<QTreeWidget*>();
        ASSERT_TRUE(matches && matches->topLevelItemCount() == 1);
        ClickItem(matches, matches->topLevelItem(0));
        Click(&d, "OKButton");
    });
    Click(rules, "cmdNewRule");
    ASSERT_EQ(boxes.pending(), 0);
    ASSERT_EQ(list->topLevelItemCount(), 2);
    ASSERT_TRUE(Description(rules)->toPlainText().contains("ann@example.com"));

    // Two links of the new rule edited, one after the other.
    boxes.dialog([](QDialog& d) {
        Type(&d, "txtInput", "invoices");
        Click(&d, "OKButton");
    });
    ClickValue(rules, "invoice");
    boxes.dialog([](QDialog& d) {
        Type(&d, "txtEmail", "ann@example.org");
        Click(&d, "OKButton");
    });
    ClickValue(rules, "ann@example.com");
    EXPECT_EQ(boxes.pending(), 0);
    // A link that begins a line opens its editor too: move or copy, kept as move.
    boxes.dialog([](QDialog& d) {
        EXPECT_EQ(d.windowTitle(), "Move or copy message");
        for (QRadioButton* option : d.findChildren<QRadioButton*>())
            if (option->text() == "Move") {
                EXPECT_TRUE(option->isChecked());
                UserInput::Click(option);
            }
        Click(&d, "OKButton");
    });
    ClickValue(rules, "move");
    EXPECT_EQ(boxes.pending(), 0) << "the move link opened nothing";
    const QString description = Description(rules)->toPlainText();
    EXPECT_TRUE(description.contains("from ann@example.org")) << description.toStdString();
    EXPECT_TRUE(description.contains("subject contains invoices")) << description.toStdString();

    // Filtered by sender, then shown whole again.
    boxes.dialog([](QDialog& d) {
        Choose(&d, "comboFieldName", "Sent from");
        Choose(&d, "comboMatchType", "contains");
        Type(&d, "txtMatchValue", "ann@");
        Click(&d, "cmdAddCriteria");
        Click(&d, "cmdFind");
    });
    Click(rules, "cmdFilter");
    EXPECT_EQ(list->topLevelItemCount(), 1);
    boxes.dialog([](QDialog& d) {
        Click(&d, "cmdClear");
        Click(&d, "cmdFind");
    });
    Click(rules, "cmdFilter");
    ASSERT_EQ(list->topLevelItemCount(), 2);

    // The new rule to the top, ahead of the old one that also takes invoices.
    QTreeWidgetItem* mine = FindItem(list, "Ann's invoices");
    ASSERT_NE(mine, nullptr);
    ClickItem(list, mine);
    Click(rules, "cmdTopPriority");
    EXPECT_TRUE(list->topLevelItem(0)->text(1).contains("Ann's invoices")) << list->topLevelItem(0)->text(1).toStdString();
    SaveScreenshot(rules, "road-rules-list");
    Click(rules, "OKButton");

    // A new group from the groups window, and the rule put in it.
    ASSERT_TRUE(ChooseMenu(explorer, {"Ostrel", "Rules", "Manage (by group)..."}));
    QWidget* groups = WindowOf("frmManageRuleGroups");
    ASSERT_NE(groups, nullptr);
    auto* tree = Child<QTreeWidget>(groups, "tvwRuleGroups");
    boxes.dialog([](QDialog& d) {
        Type(&d, "txtGroupName", "Clients");
        Click(&d, "OKButton");
    });
    Click(groups, "cmdNewGroup");
    QTreeWidgetItem* node = FindItem(tree, "Ann's invoices");
    ASSERT_NE(node, nullptr);
    ClickItem(tree, node);
    ClickItem(tree, node, Qt::RightButton);
    boxes.dialog([](QDialog& d) {
        Choose(&d, "comboRuleGroups", "Clients");
        Click(&d, "OKButton");
    });
    ASSERT_TRUE(ChooseFrom(Child<QMenu>(groups, "MenuRulePopup"), {"Add to group", "Other..."}));
    node = FindItem(tree, "Ann's invoices");
    ASSERT_NE(node, nullptr);
    ASSERT_NE(node->parent(), nullptr);
    EXPECT_EQ(node->parent()->text(0), "Clients");
    EXPECT_EQ(tree->currentItem(), node);
    SaveScreenshot(groups, "road-groups");
    Click(groups, "OKButton");

    // The client's own rule imported; the import switches the rules off until the user has looked.
    boxes.dialog([](QDialog& d) {
        EXPECT_EQ(d.windowTitle(), "Import Outlook Rules");
        Click(&d, "cmdImport");
    });
    boxes.messageBox(vbOK).titled("Import Complete").containing("1 rules imported.");
    ASSERT_TRUE(ChooseMenu(explorer, {"Ostrel", "Rules", "Import", "Outlook rules..."}));
    boxes.dialog([](QDialog& d) {
        auto* enabled = Child<QCheckBox>(&d, "chkRulesEnabled");
        ASSERT_TRUE(enabled && !enabled->isChecked());
        UserInput::Click(enabled);
        EXPECT_TRUE(enabled->isChecked());
        Click(&d, "cmdApply");
        Click(&d, "cmdClose");
    });
    ASSERT_TRUE(ChooseMenu(explorer, {"Ostrel", "Options..."}));
    EXPECT_EQ(boxes.pending(), 0);
}

TEST(RulesRoad, RulesMadeWithClicksInTheRuleWindowsFileNewMail)
{
    LoopbackDnsServer dns;
    ASSERT_TRUE(dns.isListening());
    qputenv("OSTREL_DNS_SERVER", QStringLiteral("%1:%2").arg(dns.address()).arg(dns.port()).toUtf8());

    // A rule of the old rule files, converted at the first start: invoices go to Finance.
    const QString data = Home() + "/.local/share/Ostrel/Outlook/";
    WriteFile(data + "Incoming Mail.csv",
              "8,9\r\nFrom,1\r\nTo,1\r\nIncluding this text in subject,1\r\nIncluding this text in body,1\r\n"
              "Target Folder,1\r\nCopy or Move,1\r\nStop Processing?,3\r\nMark as read,3\r\n"
              ",,invoice,,\\\\Personal Folders\\Inbox\\Finance,M,TRUE,FALSE\r\n");
    // The client's own rule: a vendor's mail goes to Vendors.
    const QString clientRules = Home() + "/client-rules.json";
    WriteFile(clientRules, R"([{"name": "Vendor", "from": ["billing@vendor.example"],
        "moveToFolder": "\\\\Personal Folders\\Inbox\\Vendors"}])");

    MailHost::Options options;
    options.createFolders = {"Inbox\\Clients", "Inbox\\Finance", "Inbox\\Vendors"};
    options.clientRules = {clientRules};
    bool walked = false;
    {
        // The client, gone at the end of the block: it holds its profile while it lives.
        MailHost host(options);
        bool started = false;
        bool over = false;
        QTimer start;
        QObject::connect(&start, &QTimer::timeout, [&] {
            QMainWindow* window = Explorer();
            if (started || !window || !UserInput::MenuEntry(window->menuBar()->actions(), "Ostrel"))
                return;
            started = true;
            start.stop();
            DialogAnswerer boxes;
            Walk(window, boxes);
            walked = !::testing::Test::HasFatalFailure();
            over = true;
        });
        start.start(200);
        // The user closes the main window once the walk is over, and the client quits. A close made
        // before the client waits for it is made again (a closed window closes again once shown).
        QTimer closer;
        QObject::connect(&closer, &QTimer::timeout, [&] {
            if (!over)
                return;
            for (QWidget* w : QApplication::topLevelWidgets())
                if (w->inherits("ExplorerWindow")) {
                    w->show();
                    w->close();
                }
        });
        closer.start(500);
        EXPECT_EQ(host.run(), 0);
    }
    ASSERT_TRUE(walked);

    // New mail, delivered headless: the rules made in the windows file it.
    const QString mbox = Home() + "/new.mbox";
    WriteFile(mbox, Message("ann@example.org", "March invoices") + Message("bob@example.com", "Bob's invoice")
                        + Message("billing@vendor.example", "Statement") + Message("ann@example.com", "More invoices"));
    QProcess client;
    client.setProgram(QStringLiteral(MAILHOST_PATH));
    client.setArguments({"--home", Home(), "--headless", "--until-idle", "--deliver", mbox, "--dump-json"});
    client.start();
    ASSERT_TRUE(client.waitForFinished(120000));
    const QString err = QString::fromUtf8(client.readAllStandardError());
    ASSERT_EQ(client.exitCode(), 0) << err.toStdString();
    QMap<QString, QString> folderOf;
    for (const QByteArray& line : client.readAllStandardOutput().split('\n')) {
        const QJsonObject o = QJsonDocument::fromJson(line).object();
        if (o.contains("subject"))
            folderOf[o["subject"].toString()] = o["folder"].toString();
    }
    EXPECT_EQ(folderOf["March invoices"], "\\\\Personal Folders\\Inbox\\Clients") << err.toStdString();
    EXPECT_EQ(folderOf["Bob's invoice"], "\\\\Personal Folders\\Inbox\\Finance");
    EXPECT_EQ(folderOf["Statement"], "\\\\Personal Folders\\Inbox\\Vendors");
    EXPECT_EQ(folderOf["More invoices"], "\\\\Personal Folders\\Inbox\\Finance");
}

}  // namespace
