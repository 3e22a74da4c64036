#pragma once
#include <QDateTime>
#include <QPointer>
#include <QString>
#include <cstdint>

#include "core/modRegistrySettings.h"

class QListWidget;
class QLineEdit;
class QLabel;

// The system's one text log. The file stays open for appending and each line is written to it at
// once, or, while a clsLogHold holds the lines (a tick of the mail timer), together when the hold
// ends or 8 KB of them wait; an error line is written at once with those before it. Control characters of a line are
// written escaped (\r, \n, \xHH), so text from outside cannot forge a line. The file is rotated
// past a size limit, counted in memory, and old rotated files are purged, oldest first, past a
// total limit. A log file that cannot be written is said once on standard error. The
// persistent settings live under HKEY_CURRENT_USER\SOFTWARE\Norvale\Ostrel\Logging.
class clsLogFile
{
public:
    clsLogFile();
    ~clsLogFile();
    clsLogFile(const clsLogFile&) = delete;
    clsLogFile& operator=(const clsLogFile&) = delete;

    int16_t LogDetailLevel() const;
    void setLogDetailLevel(int16_t level);
    bool LogNetworkName() const;
    void setLogNetworkName(bool on);
    int32_t MaxFileSize() const;
    void setMaxFileSize(int32_t bytes);
    int32_t MaxTotalFileSize() const;
    void setMaxTotalFileSize(int32_t bytes);

    // Mirrors: a list box (QListWidget), a text box (QLineEdit) and a status-bar panel (QLabel).
    // Setting an object of another kind is ignored and the previous reference stays; setting no
    // list box (null) ends the list box mirror.
    QObject* ListBoxControl() const;
    void setListBoxControl(QObject* control);
    QObject* TextBoxControl() const;
    void setTextBoxControl(QObject* control);
    QObject* panelControl() const;
    void setPanelControl(QObject* control);

    QString path() const;
    void setPath(const QString& folder);
    QString FileName() const;
    void setFileName(const QString& baseName);
    bool LoggingEnabled() const;
    void setLoggingEnabled(bool on);
    // The registry values that setLoggingEnabled and setLogDetailLevel write, for a caller that
    // writes them together with other settings; ReadSettings then takes them in.
    static QList<UserSetting> Settings(bool enabled, int16_t level);
    // Reads the switch and the level again from the registry.
    void ReadSettings();

    QString FullFilename() const;

    // Logs the current error under source: "source: description(number)" at level 0.
    void AddErrorLog(const QString& source, bool clearError = true);
    // Whether a line of that level would be written, so that callers can skip building it.
    bool Writes(int16_t level) const { return m_loggingEnabled && level <= m_logDetailLevel; }
    // Writes one line when level <= LogDetailLevel and logging is enabled.
    void AddLog(const QString& text, int16_t level = 0);
    // Writes the lines held so far.
    void Flush();

private:
    friend class clsLogHold;
    bool openFile();
    void writePending();
    void sayCannotWrite(int error);
    void closeFile();
    void rotateAndPurge(const QDateTime& now);
    void purge();

    int16_t m_logDetailLevel = 0;
    bool m_logNetworkName = false;
    int32_t m_maxFileSize = 1048576;
    int32_t m_maxTotalFileSize = 52428800;
    QPointer<QListWidget> m_listBox;
    QPointer<QLineEdit> m_textBox;
    QPointer<QLabel> m_panel;
    QString m_path;
    QString m_fileName;
    bool m_loggingEnabled = true;
    int m_fd = -1;             // the open log file, -1 when closed
    qint64 m_fileBytes = 0;    // its size: read when opened, then counted as lines are written
    QByteArray m_pending;      // lines not written yet
    int m_holds = 0;           // clsLogHold objects alive
    bool m_cannotWriteSaid = false;
};

// Holds the log's lines from its making to its end, when they are written in one go: a run killed
// meanwhile loses only the lines of the work the hold spans. Holds nest; a null log is left alone.
class clsLogHold
{
public:
    explicit clsLogHold(clsLogFile* log);
    ~clsLogHold();
    clsLogHold(const clsLogHold&) = delete;
    clsLogHold& operator=(const clsLogHold&) = delete;

private:
    clsLogFile* m_log;
};
