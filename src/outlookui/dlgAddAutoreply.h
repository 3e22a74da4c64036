#pragma once
#include <QDialog>
#include <QList>
#include <cstdint>

#include "platform/outlook/OutlookTypes.h"

class QLabel;
class QListWidget;
class QPushButton;

// "Choose Autoreply Template": lists the auto-reply templates by title; makes, opens, deletes and
// chooses one. The list follows the template folder while the window exists.
class dlgAddAutoreply : public QDialog
{
    Q_OBJECT

public:
    explicit dlgAddAutoreply(QWidget* parent = nullptr);
    ~dlgAddAutoreply() override;

    // Shows the picker with the template CurrentTemplate names selected. Returns the chosen
    // identifier as decimal text, empty text when the user selects nothing, or "#Ost#Cancel#"
    // when the user cancels, closes the window or opens a template to edit. An empty
    // CurrentTemplate comes back as "#Ost#Unset#".
    QString GetAutoReplyTemplate(QString& CurrentTemplate);

    QListWidget* lstTemplates;
    QLabel* Label1;
    QPushButton* cmdNew;
    QPushButton* cmdEdit;
    QPushButton* cmdDelete;
    QPushButton* cmdOK;
    QPushButton* cmdCancel;

    // The identifiers of the list's entries, in order.
    const QList<int32_t>& TemplateIDs() const { return m_ids; }

private slots:
    void TemplateFolderItems_ItemAdd(Outlook::ItemPtr item);
    void TemplateFolderItems_ItemChange(Outlook::ItemPtr item);
    void TemplateFolderItems_ItemRemove();
    void lstTemplates_Click();
    void cmdNew_Click();
    void cmdEdit_Click();
    void cmdDelete_Click();
    void cmdOK_Click();

private:
    void Form_Load();
    void LoadList();
    void FillList();
    // The identifier of the selected entry; 0 when none is selected.
    int32_t SelectedID() const;
    // Ends one modal showing with that result.
    void HideWindow(int result);
    // Selects the entry of the template New made, now or at the reload that lists it.
    void SelectMadeTemplate();

    bool m_loaded = false;
    bool m_loading = false;
    bool m_reloadPending = false;
    bool m_showAgain = false;
    int32_t m_madeID = 0;  // the template New made, until its entry is selected
    Outlook::MAPIFolderPtr m_folder;
    Outlook::ItemsPtr TemplateFolderItems;
    QList<int32_t> m_ids;
};
