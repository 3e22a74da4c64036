#pragma once
#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QStringList>
#include <gtest/gtest.h>

#include "core/clsLogFile.h"
#include "core/modGlobals.h"
#include "core/modWindowHelpers.h"
#include "platform/err/Err.h"
#include "platform/jet/Catalog.h"
#include "platform/jet/Connection.h"
#include "platform/jet/Recordset.h"
#include "store/classRulesDatabase.h"
#include "testing/QtPrinters.h"
#include "testing/TempHome.h"

// A splash window that only records the status lines shown on it.
class RecordingSplash : public ISplashWindow
{
public:
    QWidget* Window() override { return nullptr; }
    void ShowStatus(const QString& status) override { lines->append(status); }
    QLabel* StatusLabel() override { return nullptr; }
    QStringList* lines = nullptr;
};

// A private home with a log at the finest level wired as the program's log, and the path of a
// "Rules.mdb" in a data folder there.
class RulesDatabaseTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        Err::Clear();
        QDir().mkpath(home.path("logs"));
        QDir().mkpath(home.path("data"));
        log.setPath(home.path("logs"));
        log.setFileName("test");
        log.setLoggingEnabled(true);
        log.setLogDetailLevel(5);
        gLog = &log;
        fakeSplash.lines = &splash;
        gSplash = &fakeSplash;
        dbPath = home.path("data/Rules.mdb");
    }

    void TearDown() override
    {
        gSplash = nullptr;
        gLog = nullptr;
        EXPECT_FALSE(Err::Failed()) << "an error was left pending: " << Err::Description().toStdString();
        Err::Clear();
    }

    // The texts of the log lines written so far, without their time stamps.
    QStringList logLines() const
    {
        QFile f(log.FullFilename());
        if (!f.open(QIODevice::ReadOnly))
            return {};
        QStringList lines;
        const QStringList raw = QString::fromUtf8(f.readAll()).split(QStringLiteral("\r\n"), Qt::SkipEmptyParts);
        for (const QString& line : raw)
            lines.append(line.mid(22));  // "dd/mm/yyyy hh:mm:ss" and three blanks
        return lines;
    }

    void clearLog() const { QFile::remove(log.FullFilename()); }

    // Error lines: "source: description(number)".
    QStringList errorLines() const
    {
        static const QRegularExpression error(QStringLiteral("\\(-?\\d+\\)$"));
        QStringList found;
        for (const QString& line : logLines())
            if (error.match(line).hasMatch())
                found.append(line);
        return found;
    }

    static QByteArray fileBytes(const QString& path)
    {
        QFile f(path);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }

    // Runs a statement on a connection of its own (a file built by hand).
    static void exec(Jet::Connection& c, const QString& sql)
    {
        ASSERT_GE(c.Execute(sql), 0) << sql.toStdString() << ": " << Err::Description().toStdString();
    }

    // One value of a query on the database object's connection.
    QVariant scalar(classRulesDatabase& db, const QString& sql)
    {
        Jet::RecordsetPtr rs = db.GetRS(sql);
        if (!rs || rs->Eof())
            return {};
        const QVariant v = rs->Value(0);
        rs->Close();
        return v;
    }

    TempHome home;
    clsLogFile log;
    QString dbPath;
    QStringList splash;
    RecordingSplash fakeSplash;
};
