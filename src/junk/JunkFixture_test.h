#pragma once
#include <QList>
#include <QPair>
#include <QString>
#include <gtest/gtest.h>

#include "core/modGlobals.h"
#include "platform/err/Err.h"
#include "platform/jet/Recordset.h"
#include "store/classRulesDatabase.h"
#include "testing/LogCapture.h"
#include "testing/TempHome.h"

// A fresh rules database (with its empty corpus tables) in a private home, the log as gLog and a
// per-profile data folder, for tests of the corpora and the spam filter.
class JunkFixture : public ::testing::Test
{
protected:
    void SetUp() override
    {
        Err::Clear();
        dataPath = home.path(QStringLiteral("data/Test"));
        QDir().mkpath(dataPath);
        ASSERT_TRUE(db.OpenDatabase(home.path(QStringLiteral("data/Test/Rules.mdb")), true));
        Err::Clear();
    }

    // The rows of a corpus table as (Token, Count), in ID order.
    QList<QPair<QString, int>> TableRows(const QString& table)
    {
        QList<QPair<QString, int>> rows;
        if (Jet::RecordsetPtr rs = db.GetRS(QStringLiteral("SELECT Token, [Count] FROM [%1] ORDER BY ID").arg(table))) {
            for (; !rs->Eof(); rs->MoveNext())
                rows.append({rs->Value(0).toString(), rs->Value(1).toInt()});
            rs->Close();
        }
        return rows;
    }

    void Insert(const QString& table, const QVariant& token, const QVariant& count)
    {
        ASSERT_EQ(db.Connection()->Execute(QStringLiteral("INSERT INTO [%1] (Token, [Count]) VALUES (?, ?)").arg(table),
                                           {token, count}),
                  1);
    }

    // The log lines that begin with a source, such as an error line "Source: text(number)".
    QStringList LinesFrom(const QString& source) const
    {
        QStringList out;
        for (const QString& line : log.lines())
            if (line.startsWith(source))
                out << line;
        return out;
    }

    TempHome home;
    LogCapture log;
    classRulesDatabase db;
    QString dataPath;
};
