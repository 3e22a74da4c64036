#pragma once
#include <QDialog>

#include "platform/outlook/OutlookTypes.h"

class QGroupBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;

// "Rename Attachments": lists the attachments of one mail item and renames the one chosen. The
// client cannot rename an attachment in place, so a rename saves it under the new name in a
// private temporary folder, attaches that file with the new name as its display name and deletes
// the old attachment. A name longer than a file there may be is cut for the file alone.
class dlgRenameAttachments : public QDialog
{
    Q_OBJECT

public:
    explicit dlgRenameAttachments(QWidget* parent = nullptr);

    // Shows the window modally for Item and returns when it is closed; every rename is saved at
    // once.
    void RenameAttachments(const Outlook::ItemPtr& Item);

    // Why a new name cannot be an attachment's name (a path: a folder separator, or "." or ".."
    // as the whole name; a control character; only blanks), or empty text when it can.
    static QString NameProblem(const QString& name);

    QListWidget* lstAttachments;
    QGroupBox* Frame1;
    QLabel* Label1;
    QLineEdit* txtCurrentName;
    QLabel* Label2;
    QLineEdit* txtNewName;
    QPushButton* cmdChange;
    QPushButton* OKButton;

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private slots:
    void lstAttachments_Click();
    void txtNewName_Change();
    void cmdChange_Click();

private:
    void FillList();
    void UpdateChangeButton();
    // Renames attachment `index` (1-based); why it failed, or empty text.
    QString RenameAttachment(int index, const QString& newName);

    Outlook::ItemPtr m_item;
    QWidget* m_previousOwner = nullptr;
};
