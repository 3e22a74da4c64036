#pragma once
#include <QDialog>
#include <cstdint>

class QLabel;
class QPushButton;

// The About window: the product's title, version and description, the maker's notice, a button
// that starts the system information program, and the product icon, which opens the product's
// web page (the setting "About"/"Web Page", an https address).
class frmAbout : public QDialog
{
    Q_OBJECT

public:
    explicit frmAbout(QWidget* parent = nullptr);
    ~frmAbout() override;

    // Shows the window modally; returns when it is closed.
    static void ShowAbout(QWidget* parent = nullptr);

    // Runs the system information program named in the registry, or says it cannot.
    void StartSysInfo();
    // Reads the text (REG_SZ) value SubKeyRef of KeyName under KeyRoot into KeyVal; false, with
    // KeyVal empty, when the key or the text value is missing.
    static bool GetKeyValue(uint32_t KeyRoot, const QString& KeyName, const QString& SubKeyRef, QString& KeyVal);
    // The product's web page, as the icon opens it.
    static QString WebPage();

    QLabel* picIcon;
    QLabel* lblTitle;
    QLabel* lblVersion;
    QLabel* lblDescription;
    QLabel* lblDisclaimer;
    QPushButton* cmdOK;
    QPushButton* cmdSysInfo;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void picIcon_Click();

    QWidget* m_previousOwner = nullptr;
};
