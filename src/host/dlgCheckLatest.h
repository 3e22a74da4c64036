#pragma once
#include <QDialog>
#include <QString>

class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QTimer;

// The update check, captioned "Ostrel Version Check". Just after it is shown it fetches the
// version file "/update/<edition>/ostversion.txt" over HTTPS (certificate and host name checked)
// from the product's host and, when that gives no answer, from the maker's host (the settings
// "Update"/"Product Host" and "Maker Host"); an answer that cannot be used ends the check. Host
// names are looked up through the add-in's DNS client when a DNS server is configured
// (OSTREL_DNS_SERVER). The file's first line is the latest version, its second the download
// page; a version is at most four parts of digits alone, separated by dots. The window shows both
// versions and whether an update is available, or that the check failed; Website opens the
// download page when it is an https address. A stop signal (Win::StopSignalled) ends the transfer
// under way at once and asks no further host.
class dlgCheckLatest : public QDialog
{
    Q_OBJECT

public:
    explicit dlgCheckLatest(QWidget* parent = nullptr);
    ~dlgCheckLatest() override;

    // Shows the window modally; returns when it is closed.
    static void CheckLatest(QWidget* parent = nullptr);

    // The hosts tried, in order.
    static QStringList Hosts();
    // "/update/2007/ostversion.txt" for a client of major version 12 or more, else ".../2000/...".
    static QString RequestPath(const QString& clientVersion);
    // Whether the online version is newer; parts missing on either side count as 0. False, with
    // *usable false, when either has more than four parts or a part that is not a number of
    // 0..32767 in digits alone.
    static bool IsNewer(const QString& installed, const QString& online, bool* usable = nullptr);

    // The version compared against; the component's version unless a test sets another.
    QString InstalledVersion() const { return m_installedVersion; }
    void setInstalledVersion(const QString& version);

    QGroupBox* Frame1;
    QLineEdit* txtInstalledVersion;
    QGroupBox* Frame2;
    QLineEdit* txtLatestVersion;
    QLineEdit* txtStatus;
    QPushButton* cmdUpdate;
    QPushButton* cmdExit;
    QLabel* Picture1;
    QTimer* TimerUpdate;

private:
    void TimerUpdate_Timer();
    // Fetches and shows the answer of one host; false when it gave none.
    bool CheckVersionHost(const QString& host);
    bool CompareVersions(const QString& onlineVersion);
    void cmdUpdate_Click();
    void setStatus(const QString& text, const QColor& background);

    QString m_requestPath;
    QString m_installedVersion;
    QString m_downloadAddress;
    QWidget* m_previousOwner = nullptr;
};
