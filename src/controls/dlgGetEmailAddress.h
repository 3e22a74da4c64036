#pragma once
#include <QDialog>

class QCheckBox;
class QGroupBox;
class QLineEdit;
class QListWidget;
class QPushButton;

// The e-mail address dialog: an address typed, or picked from the mail client's Contacts folder in
// a list that the check box opens below the box (the window grows to show it).
class dlgGetEmailAddress : public QDialog
{
    Q_OBJECT

public:
    // The window's outer heights in twips with the contact list closed and open, and the height of
    // its title bar (the client area is the rest).
    static constexpr int kClosedHeight = 1785;
    static constexpr int kOpenHeight = 3510;
    static constexpr int kTitleBarHeight = 330;

    explicit dlgGetEmailAddress(QWidget* parent = nullptr);

    // Shows the dialog modally with CurrentAddress in the box, all selected; returns the address the
    // user confirmed, or "#Ost#Cancel#" on Cancel or the close box.
    QString GetEmailAddress(const QString& CurrentAddress = {});

    // Whether the contact list has been filled during this call.
    bool ContactsLoaded() const { return m_loaded; }

    QGroupBox* Frame1;
    QLineEdit* txtEmail;
    QCheckBox* chkSelectFromContacts;
    QListWidget* lstContacts;
    QPushButton* OKButton;
    QPushButton* CancelButton;

private slots:
    void chkSelectFromContacts_Click();
    void lstContacts_Click();

private:
    void LoadContacts();
    void SetOuterHeight(int twips);

    bool m_loaded = false;
};
