// The mail client run as a program on a home of its own: the fixture the end-to-end tests share.
#pragma once
#include "platform/jet/Recordset.h"
#include "platform/mail/MailTesting_test.h"
#include "platform/jet/Connection.h"
#include "platform/outlook/Application.h"
#include "platform/outlook/MAPIFolder.h"
#include "platform/outlook/NameSpace.h"
#include "store/classRulesDatabase.h"
#include "testing/LoopbackDnsServer.h"
#include "testing/QtPrinters.h"
#include "testing/TempHome.h"

#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMultiMap>
#include <QProcess>
#include <QRegularExpression>
#include <QSet>
#include <QThread>
#include <gtest/gtest.h>

#include <csignal>
#include <sqlite3.h>
#include <linux/capability.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

namespace mailhost_testing {

struct HostRun
{
    int exitCode = -1;
    QString out;
    QString err;
};

// Limits on the client's process; 0 leaves the usual one.
struct Limits
{
    rlim_t stackBytes = 0;
    rlim_t fileBytes = 0;  // a write past it fails as on a full disk
    // File permissions hold for the client as for a user who does not own the files: root's power
    // to pass over them is dropped.
    bool asAnotherUser = false;
};

class MailHostTest : public ::testing::Test
{
protected:
    // The home the client runs on: "home" below the test's folder unless a test names another.
    QString homeDir() const { return home.path(homeName); }

    HostRun mailhost(const QStringList& arguments, Limits limits = {})
    {
        QProcess p;
        if (limits.stackBytes > 0 || limits.fileBytes > 0 || limits.asAnotherUser)
            p.setChildProcessModifier([limits] {
                if (limits.asAnotherUser) {
                    prctl(PR_CAPBSET_DROP, CAP_DAC_OVERRIDE, 0, 0, 0);
                    prctl(PR_CAPBSET_DROP, CAP_DAC_READ_SEARCH, 0, 0, 0);
                }
                if (limits.stackBytes > 0) {
                    const rlimit stack{limits.stackBytes, limits.stackBytes};
                    setrlimit(RLIMIT_STACK, &stack);
                }
                if (limits.fileBytes > 0) {
                    // As a shell leaves it: the client itself must keep the signal from killing it.
                    signal(SIGXFSZ, SIG_DFL);
                    const rlimit size{limits.fileBytes, limits.fileBytes};
                    setrlimit(RLIMIT_FSIZE, &size);
                }
            });
        p.setProcessEnvironment(environment);
        p.setProgram(QStringLiteral(MAILHOST_PATH));
        p.setArguments(QStringList{"--home", homeDir()} + arguments);
        p.start();
        EXPECT_TRUE(p.waitForFinished(120000)) << "mailhost did not finish";
        HostRun r;
        r.exitCode = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
        r.out = QString::fromUtf8(p.readAllStandardOutput());
        r.err = QString::fromUtf8(p.readAllStandardError());
        return r;
    }

    QString writeFile(const QString& name, const QByteArray& bytes)
    {
        const QString path = home.path(name);
        QDir().mkpath(QFileInfo(path).path());
        QFile f(path);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
        return path;
    }

    // A rule moving a@one.example's mail into \\Archive\FOLDER, and the profile's second store
    // with that folder, as "Archive..." leaves one; the user's own addresses set when given.
    void fileOnesIntoArchive(const QString& folder, const QStringList& ownAddresses = {})
    {
        writeFile("home/.local/share/Ostrel/Outlook/Incoming Mail.csv",
                  "8,1\r\nFrom,1\r\nTo,1\r\nIncluding this text in subject,1\r\nIncluding this text in body,1\r\n"
                  "Target Folder,1\r\nCopy or Move,1\r\nStop Processing?,3\r\nMark as read,3\r\n"
                  "a@one.example,,,,\\\\Archive\\" + folder.toUtf8() + ",M,TRUE,FALSE\r\n");
        const Outlook::ApplicationPtr app = Outlook::Application::Open("Outlook", homeDir() + "/.local/share");
        ASSERT_TRUE(app);
        const Outlook::NameSpacePtr ns = app->GetNamespace("MAPI");
        if (!ownAddresses.isEmpty())
            ns->SetCurrentUser("Outlook", ownAddresses);
        ns->AddStore("Archive.pst", "Archive");
        ASSERT_TRUE(ns->Folders()->Item("Archive")->Folders()->Add(folder));
    }

    // A message whose body is the text given, or "Text of <subject>." when none is.
    static QByteArray message(const QString& from, const QString& subject, const QString& body = {})
    {
        return QStringLiteral("From: %1\r\nTo: user@example.com\r\nSubject: %2\r\n"
                              "Date: Mon, 1 Jan 2024 10:00:00 +0000\r\n\r\n%3\r\n")
            .arg(from, subject, body.isEmpty() ? QStringLiteral("Text of %1.").arg(subject) : body)
            .toUtf8();
    }

    // The subjects of the items a --dump-json run lists in a folder (below "Personal Folders",
    // unless the path names its store: "\\Archive\Old"), sorted.
    static QStringList Subjects(const HostRun& run, const QString& folder)
    {
        const QString path = folder.startsWith("\\\\") ? folder : "\\\\Personal Folders\\" + folder;
        QStringList list;
        for (const QString& line : run.out.split('\n', Qt::SkipEmptyParts)) {
            const QJsonObject o = QJsonDocument::fromJson(line.toUtf8()).object();
            if (o.contains("subject") && o["folder"].toString() == path)
                list << o["subject"].toString();
        }
        list.sort();
        return list;
    }

    QString logText(const QString& relative) const
    {
        QFile f(homeDir() + "/.local/share/Ostrel/" + relative);
        return f.open(QIODevice::ReadOnly) ? QString::fromLocal8Bit(f.readAll()) : QString();
    }

    TempHome home;
    QString homeName = QStringLiteral("home");
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
};

}  // namespace mailhost_testing
