#pragma once
#include "core/clsLogFile.h"
#include "core/modGlobals.h"

#include <QDir>
#include <QFile>
#include <QStringList>
#include <QTemporaryDir>
#include <limits>

// A log in a temporary folder, installed as gLog for the life of the object (the previous gLog is
// put back), whose lines a test reads back without their time stamps. For tests of code that logs.
// Header only: the tests that use it link the core library anyway.
class LogCapture
{
public:
    explicit LogCapture(int16_t level = 5)
        : m_dir(QDir::temp().filePath(QStringLiteral("log-XXXXXX"))), m_previous(gLog)
    {
        m_log.setPath(m_dir.path());
        m_log.setFileName(QStringLiteral("Ostrel"));
        m_log.setLoggingEnabled(true);
        m_log.setLogNetworkName(false);
        m_log.setLogDetailLevel(level);
        // The log's settings outlive a log object; rotation must not take lines from the test.
        m_log.setMaxFileSize(std::numeric_limits<int32_t>::max());
        m_log.setMaxTotalFileSize(std::numeric_limits<int32_t>::max());
        gLog = &m_log;
    }
    ~LogCapture() { gLog = m_previous; }
    LogCapture(const LogCapture&) = delete;
    LogCapture& operator=(const LogCapture&) = delete;

    clsLogFile& log() { return m_log; }

    // The texts of the lines written so far, in order.
    QStringList lines() const
    {
        QFile file(m_log.FullFilename());
        if (!file.open(QIODevice::ReadOnly))
            return {};
        QStringList texts;
        for (const QString& line : QString::fromLocal8Bit(file.readAll()).split(QStringLiteral("\r\n"))) {
            if (!line.isEmpty())
                texts << line.mid(kStampLength);
        }
        return texts;
    }

private:
    static constexpr int kStampLength = 22;  // "dd/mm/yyyy hh:mm:ss" and three spaces

    QTemporaryDir m_dir;
    clsLogFile m_log;
    clsLogFile* m_previous;
};
