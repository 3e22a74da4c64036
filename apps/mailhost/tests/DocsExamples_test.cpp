// Covers docs/command-line.md and README.md as a user reads them: each example a user can paste
// into a shell or a file is taken from the page as printed and run with the client.
#include "MailHostFixture_test.h"

#include "platform/outlook/Rules.h"
#include "platform/outlook/store/Store.h"
#include "testing/SourceTree.h"

using namespace mailhost_testing;

namespace {

QString Page(const QString& relative)
{
    QFile file(SourceTreePath(relative));
    EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << qPrintable(relative);
    return QString::fromUtf8(file.readAll());
}

// The fenced blocks of a page marked as shell ("```sh"), each as printed.
QStringList ShellBlocks(const QString& page)
{
    QStringList blocks;
    static const QRegularExpression fenced(QStringLiteral("^```sh\\n(.*?)^```$"),
                                           QRegularExpression::MultilineOption | QRegularExpression::DotMatchesEverythingOption);
    for (auto it = fenced.globalMatch(page); it.hasNext();)
        blocks << it.next().captured(1);
    return blocks;
}

// The block indented by four spaces that follows the paragraph beginning with the words given, as
// printed less its indent.
QString IndentedBlockAfter(const QString& page, const QString& words)
{
    const qsizetype at = page.indexOf(words);
    if (at < 0)
        return {};
    QStringList lines;
    bool inBlock = false;
    for (const QString& line : page.mid(at).split(QLatin1Char('\n'))) {
        if (line.startsWith(QLatin1String("    "))) {
            inBlock = true;
            lines << line.mid(4);
        } else if (inBlock) {
            break;
        }
    }
    return lines.join(QLatin1Char('\n')) + QLatin1Char('\n');
}

// The command of "Trying it on your own mail", the same on both pages, run by a shell in a user's
// home that holds the two mail files it names, from a folder where the client is built.
TEST_F(MailHostTest, TheCommandToTryItOnOnesOwnMailRunsAsPrinted)
{
    const QStringList blocks = ShellBlocks(Page(QStringLiteral("docs/command-line.md")));
    ASSERT_FALSE(blocks.isEmpty());
    const QString command = blocks.first();
    ASSERT_TRUE(command.contains("build/apps/mailhost/mailhost")) << qPrintable(command);
    EXPECT_TRUE(ShellBlocks(Page(QStringLiteral("README.md"))).contains(command)) << "the README gives another command";

    const QString user = home.path("user");
    writeFile("user/mail/some.eml", message("ann@example.com", "Some mail"));
    writeFile("user/mail/archive.mbox", "From x Mon Jan  1 10:00:00 2024\n" + message("bob@example.com", "Kept in the archive")
                                            + "\nFrom x Mon Jan  1 10:00:00 2024\n"
                                            + message("carol@example.com", "Also archived") + "\n");
    ASSERT_TRUE(QDir().mkpath(user + "/checkout/build/apps/mailhost"));
    ASSERT_TRUE(QFile::link(QStringLiteral(MAILHOST_PATH), user + "/checkout/build/apps/mailhost/mailhost"));
    QProcess shell;
    QProcessEnvironment env = environment;
    env.insert("HOME", user);
    shell.setProcessEnvironment(env);
    shell.setWorkingDirectory(user + "/checkout");
    shell.start(QStringLiteral("/bin/sh"), {QStringLiteral("-c"), command});
    ASSERT_TRUE(shell.waitForFinished(120000));
    const QString out = QString::fromUtf8(shell.readAllStandardOutput());
    const QString err = QString::fromUtf8(shell.readAllStandardError());
    EXPECT_EQ(shell.exitCode(), 0) << qPrintable(err);
    for (const char* subject : {"Some mail", "Kept in the archive", "Also archived"})
        EXPECT_TRUE(out.contains(subject)) << subject << "\n" << qPrintable(out);
    EXPECT_TRUE(QFileInfo(user + "/ostrel-try/.local/share/Ostrel/Outlook").isDir()) << "the home the command names";
}

// The JSON of "The client's own rules", written to a file as printed, is taken whole: both rules
// with their folders as written.
TEST_F(MailHostTest, TheClientRulesExampleIsImportedAsPrinted)
{
    const QString json = IndentedBlockAfter(Page(QStringLiteral("docs/command-line.md")),
                                            QStringLiteral("The client's own rules come from a JSON list"));
    ASSERT_TRUE(json.startsWith("[{")) << qPrintable(json);
    const QString file = writeFile("rules.json", json.toUtf8());
    const HostRun r = mailhost({"--headless", "--run", "0", "--import-client-rules", file});
    ASSERT_EQ(r.exitCode, 0) << qPrintable(r.err);
    EXPECT_TRUE(r.err.contains("2 client rule(s) added")) << qPrintable(r.err);
    const Outlook::ApplicationPtr app = Outlook::Application::Open("Outlook", homeDir() + "/.local/share");
    ASSERT_TRUE(app);
    const Outlook::RulesPtr rules = app->GetNamespace("MAPI")->DefaultStore()->GetRules();
    ASSERT_EQ(rules->Count(), 2);
    EXPECT_EQ(rules->Item(1)->MoveToFolder.FolderPath, "\\\\Personal Folders\\Inbox\\Clients");
    EXPECT_EQ(rules->Item(2)->CopyToFolder.FolderPath, "\\\\Personal Folders\\Boss");
}

// --help and the page give an exit status one meaning: the help's words for 3 and 4 are the page's
// row, its marks and its pointer to the text below left out.
TEST_F(MailHostTest, TheHelpAndThePageGiveTheExitStatusesOneMeaning)
{
    const HostRun help = mailhost({"--help"});
    ASSERT_EQ(help.exitCode, 0);
    const QString helpText = QString(help.out).replace(QStringLiteral("\n               "), QStringLiteral(" "));
    const QString page = Page(QStringLiteral("docs/command-line.md"));
    for (const char* status : {"3", "4"}) {
        const QRegularExpressionMatch said = QRegularExpression(QStringLiteral("\n {13}%1 (.*),\n").arg(status)).match(helpText);
        const QRegularExpressionMatch row = QRegularExpression(QStringLiteral("^\\| %1 \\| (.*) \\|$").arg(status),
                                                               QRegularExpression::MultilineOption)
                                                .match(page);
        ASSERT_TRUE(said.hasMatch() && row.hasMatch()) << status << "\n" << qPrintable(helpText);
        EXPECT_EQ(said.captured(1), row.captured(1).remove(QLatin1Char('`')).remove(QStringLiteral(" (below)"))) << status;
    }
}

}  // namespace
