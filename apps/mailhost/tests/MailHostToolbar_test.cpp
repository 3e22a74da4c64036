// Covers main.cpp and CommandBarsView.cpp run as a program.
// The mail client run as a program: the add-in's toolbar driven headless by --select, --click and --enter.
#include "MailHostFixture_test.h"

using namespace mailhost_testing;

namespace {

TEST_F(MailHostTest, TheToolbarFilesTheSelectedMessageAndGoesToATypedFolder)
{
    const QString eml = writeFile("mail/acme.eml", message("Ann Lee <ann@acme.example>", "Acme order 42"));
    const QString shots = qEnvironmentVariable("OSTREL_SCREENSHOTS", home.path("shots"));
    QDir().mkpath(shots);
    // The suggestion button bears the suggested folder's name.
    const HostRun r = mailhost({"--headless", "--create-folder", "Inbox\\Customers\\Acme", "--create-folder", "Projects",
                                "--deliver", eml, "--select", "acme order", "--click", "Acme", "--enter",
                                "Ost Find Folder=proj", "--dump-json", "--screenshot", shots + "/mailhostToolbar.png"});
    ASSERT_EQ(r.exitCode, 0) << qPrintable(r.err);
    QMap<QString, QJsonObject> controls;
    QJsonObject explorer;
    QStringList filed;
    for (const QString& line : r.out.split('\n', Qt::SkipEmptyParts)) {
        const QJsonObject o = QJsonDocument::fromJson(line.toUtf8()).object();
        if (o.contains("explorer"))
            explorer = o;
        else if (o.contains("control"))
            controls.insert(o["tag"].toString(), o);
        else if (o.contains("subject"))
            filed << o["folder"].toString() + ": " + o["subject"].toString();
    }
    EXPECT_EQ(filed, QStringList{"\\\\Personal Folders\\Inbox\\Customers\\Acme: Acme order 42"});
    EXPECT_EQ(explorer["explorer"].toString(), "\\\\Personal Folders\\Projects");
    EXPECT_EQ(controls["Ost Find Folder"]["text"].toString(), "Projects");
    EXPECT_EQ(controls["Ost Find Folder"]["bar"].toString(), "Ostrel");
    EXPECT_EQ(controls["Ost About"]["bar"].toString(), "Menu Bar/&Ostrel");
    EXPECT_TRUE(r.err.contains("clicked \"Acme\"")) << qPrintable(r.err);

    // An action that finds nothing says so and sets the exit status.
    const HostRun none = mailhost({"--headless", "--select", "no such subject", "--click", "No such button"});
    EXPECT_EQ(none.exitCode, 4);
    EXPECT_TRUE(none.err.contains("--select no such subject: no item")) << qPrintable(none.err);
    EXPECT_TRUE(none.err.contains("--click No such button: no button")) << qPrintable(none.err);
}

// A suggested folder whose name holds "&" is offered and clicked by that name, as the button
// shows it.
TEST_F(MailHostTest, ASuggestedFolderNamedWithAnAmpersandIsClickedByItsName)
{
    const QString eml = writeFile("mail/odd.eml", message("Ann <ann@nowhere.example>", "Odd & Name news"));
    const HostRun r = mailhost({"--headless", "--create-folder", "Inbox\\Odd & Name", "--deliver", eml, "--select", "odd",
                                "--click", "Odd & Name", "--summary"});
    ASSERT_EQ(r.exitCode, 0) << qPrintable(r.err);
    EXPECT_TRUE(r.err.contains("clicked \"Odd & Name\"")) << qPrintable(r.err);
    EXPECT_TRUE(r.out.startsWith("\\\\Personal Folders\\Inbox\\Odd & Name  (1)\n")) << qPrintable(r.out);
}

// --click and --enter act only on what a user could press: a hidden or disabled control is named
// and left alone, and the exit status says so.
TEST_F(MailHostTest, HeadlessPressesLeaveHiddenAndDisabledControlsAlone)
{
    const QString eml = writeFile("mail/plain.eml", message("Bob <bob@nowhere.example>", "Hello there"));
    const struct
    {
        QStringList actions;
        const char* said;
    } cases[] = {
        // "Is Item Spam?" stays hidden until the options show it.
        {{"--click", "Check Spam"}, "--click Check Spam: \"Is Item Spam?\" is not shown"},
        // A message no folder is suggested for leaves the suggestion button disabled.
        {{"--select", "hello", "--click", "Ost Quick File Rule"}, "--click Ost Quick File Rule: \"N/A\" is disabled"},
        {{"--enter", "No such box=x"}, "--enter No such box: no combo box has that tag or caption"},
    };
    for (const auto& c : cases) {
        const HostRun r = mailhost(QStringList{"--headless", "--deliver", eml} + c.actions);
        EXPECT_EQ(r.exitCode, 4) << c.said << "\n" << qPrintable(r.err);
        EXPECT_TRUE(r.err.contains(c.said)) << qPrintable(r.err);
        EXPECT_FALSE(r.err.contains("clicked ")) << qPrintable(r.err);
    }

    // The box on its bar goes to the folder; on the bar hidden, nothing is entered.
    const HostRun shown = mailhost({"--headless", "--enter", "Ost Find Folder=Inbox"});
    EXPECT_EQ(shown.exitCode, 0) << qPrintable(shown.err);
    const QString registry = homeDir() + "/.config/Ostrel/registry/HKEY_CURRENT_USER.reg";
    QFile file(registry);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    QString text = QString::fromUtf8(file.readAll());
    file.close();
    const qsizetype bar = text.indexOf("\\Ostrel\\Toolbar]");
    ASSERT_GE(bar, 0) << qPrintable(text);
    const qsizetype visible = text.indexOf("\"Visible\"=\"true\"", bar);
    ASSERT_GE(visible, 0) << qPrintable(text);
    text.replace(visible, 16, "\"Visible\"=\"false\"");
    writeFile("home/.config/Ostrel/registry/HKEY_CURRENT_USER.reg", text.toUtf8());
    const HostRun hidden = mailhost({"--headless", "--enter", "Ost Find Folder=Inbox"});
    EXPECT_EQ(hidden.exitCode, 4) << qPrintable(hidden.err);
    EXPECT_TRUE(hidden.err.contains("--enter Ost Find Folder: \"Find Folder\" is on the bar \"Ostrel\", which is not shown"))
        << qPrintable(hidden.err);
    EXPECT_FALSE(hidden.err.contains("entered ")) << qPrintable(hidden.err);
}

// The controls a --dump-json run lists, in their order, and the explorer's line.
QList<QJsonObject> DumpedControls(const HostRun& run, QJsonObject* explorer = nullptr)
{
    QList<QJsonObject> controls;
    for (const QString& line : run.out.split('\n', Qt::SkipEmptyParts)) {
        const QJsonObject o = QJsonDocument::fromJson(line.toUtf8()).object();
        if (o.contains("control"))
            controls << o;
        else if (explorer && o.contains("explorer"))
            *explorer = o;
    }
    return controls;
}

// The dumped control with that tag, and the one after it.
QJsonObject DumpedControl(const QList<QJsonObject>& controls, const QString& tag, int after = 0)
{
    for (qsizetype i = 0; i + after < controls.size(); ++i)
        if (controls[i]["tag"].toString() == tag)
            return controls[i + after];
    return {};
}

TEST_F(MailHostTest, FilingTheSelectedMessageLeavesNoSuggestionBehind)
{
    const QString eml = writeFile("mail/acme.eml", message("Ann Lee <ann@acme.example>", "Acme order 42"));
    const HostRun r = mailhost({"--headless", "--create-folder", "Inbox\\Customers\\Acme", "--deliver", eml,
                                "--select", "acme order", "--click", "Acme", "--dump-json"});
    ASSERT_EQ(r.exitCode, 0) << qPrintable(r.err);
    QJsonObject explorer;
    const QList<QJsonObject> controls = DumpedControls(r, &explorer);
    EXPECT_EQ(Subjects(r, "Inbox\\Customers\\Acme"), QStringList{"Acme order 42"});
    EXPECT_TRUE(explorer["selection"].toArray().isEmpty());
    // The filed message is no longer selected: no suggestion, nothing to file. (The suggestion
    // button follows "File In"; its tag is the suggested folder's path.)
    const QJsonObject suggestion = DumpedControl(controls, "Ost File Rule", 1);
    EXPECT_EQ(suggestion["control"].toString(), "N/A");
    EXPECT_FALSE(suggestion["enabled"].toBool());
    EXPECT_FALSE(DumpedControl(controls, "Ost File Rule")["enabled"].toBool());
}

// With nothing selected, the buttons that act on the selection are disabled from the start, before
// any selection changes.
TEST_F(MailHostTest, AtTheStartWithNothingSelectedTheSelectionsButtonsAreDisabled)
{
    ASSERT_EQ(mailhost({"--headless", "--run", "0"}).exitCode, 0);
    {
        classRulesDatabase db;
        ASSERT_TRUE(db.OpenDatabase(home.path("home/.local/share/Ostrel/Outlook/Rules.mdb")));
        db.SaveOptionBoolean("Toolbar", "Show Is Item Spam", true);
        db.SaveOptionBoolean("Toolbar", "Show Process Item", true);
    }
    const QString eml = writeFile("mail/acme.eml", message("Ann Lee <ann@acme.example>", "Acme order 42"));
    const QString shots = qEnvironmentVariable("OSTREL_SCREENSHOTS", home.path("shots"));
    QDir().mkpath(shots);
    const HostRun r = mailhost({"--headless", "--run", "0", "--create-folder", "Inbox\\Customers\\Acme", "--deliver", eml,
                                "--dump-json", "--screenshot", shots + "/mailhostToolbarAtStart.png"});
    ASSERT_EQ(r.exitCode, 0) << qPrintable(r.err);
    QJsonObject explorer;
    const QList<QJsonObject> controls = DumpedControls(r, &explorer);
    ASSERT_TRUE(explorer["selection"].toArray().isEmpty());
    const QJsonObject suggestion = DumpedControl(controls, "Ost File Rule", 1);
    EXPECT_EQ(suggestion["control"].toString(), "N/A");
    EXPECT_FALSE(suggestion["enabled"].toBool());
    for (const char* tag : {"Ost File Rule", "Process message as spam", "Check Spam", "Process item"}) {
        const QJsonObject control = DumpedControl(controls, tag);
        ASSERT_FALSE(control.isEmpty()) << tag;
        EXPECT_TRUE(control["visible"].toBool()) << tag;
        EXPECT_FALSE(control["enabled"].toBool()) << tag;
    }
}

TEST_F(MailHostTest, ToolbarDialogsAnsweredHeadlessDoNothing)
{
    // Headless, every dialog is answered as closed: the archive options and the quick rule both.
    const QString eml = writeFile("mail/old.eml", message("Ann Lee <ann@example.com>", "Old news"));
    const HostRun r = mailhost({"--headless", "--deliver", eml, "--select", "old news", "--click", "Ost Add Rule",
                                "--click", "Ost Tools Archive", "--dump-json"});
    ASSERT_EQ(r.exitCode, 0) << qPrintable(r.err);
    EXPECT_TRUE(r.err.contains("clicked \"Archive...\"")) << qPrintable(r.err);
    EXPECT_TRUE(r.err.contains("Archive Mail")) << qPrintable(r.err);
    EXPECT_FALSE(r.err.contains("Archiving has completed")) << qPrintable(r.err);
    EXPECT_FALSE(r.err.contains("not found")) << qPrintable(r.err);  // no question about a folder
    EXPECT_EQ(Subjects(r, "Inbox"), QStringList{"Old news"});
    EXPECT_EQ(DumpedControl(DumpedControls(r), "Ost Tools Archive")["control"].toString(), "Archive...");
    classRulesDatabase db;
    ASSERT_TRUE(db.OpenDatabase(home.path("home/.local/share/Ostrel/Outlook/Rules.mdb")));
    const Jet::RecordsetPtr rs = db.GetRS("SELECT COUNT(*) AS n FROM Rules");
    ASSERT_TRUE(rs);
    EXPECT_EQ(rs->Value("n").toInt(), 0);
    rs->Close();
}

TEST_F(MailHostTest, ExplorerWindowScreenshot)
{
    const QString eml = writeFile("mail/one.eml", message("Ann Lee <ann@example.com>", "Quarterly figures"));
    const QString shots = qEnvironmentVariable("OSTREL_SCREENSHOTS", home.path("shots"));
    QDir().mkpath(shots);
    const QString png = shots + "/mailhostExplorer.png";
    const HostRun r = mailhost({"--headless", "--run", "1", "--create-folder", "Inbox\\Clients", "--deliver", eml,
                            "--screenshot", png});
    ASSERT_EQ(r.exitCode, 0) << qPrintable(r.err);
    EXPECT_TRUE(QFileInfo(png).size() > 0);
}

}  // namespace
