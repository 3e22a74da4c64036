#pragma once
#include <QString>
#include <gtest/gtest.h>

#include "platform/jet/Connection.h"

// Holds the write lock of a database file from a connection of its own, as another program does
// while it writes: writes through any other connection are refused until it goes.
class HeldWriteLock
{
public:
    explicit HeldWriteLock(const QString& path)
    {
        EXPECT_TRUE(m_connection.Open(path)) << path.toStdString();
        EXPECT_TRUE(m_connection.BeginTrans());
        // A write that changes nothing still takes the lock.
        EXPECT_GE(m_connection.Execute(QStringLiteral("UPDATE Rules SET Priority=Priority WHERE ID=0")), 0);
    }
    ~HeldWriteLock() { m_connection.RollbackTrans(); }
    HeldWriteLock(const HeldWriteLock&) = delete;
    HeldWriteLock& operator=(const HeldWriteLock&) = delete;

private:
    Jet::Connection m_connection;
};
