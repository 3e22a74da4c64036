#pragma once
#include <QDialog>

#include "core/modRuleRecords.h"
#include "platform/outlook/OutlookTypes.h"
#include "platform/outlook/Rules.h"

class QCheckBox;
class QGroupBox;
class QPushButton;
class QRadioButton;
class sProgbar;

// "Import Outlook Rules": copies the client's own rules of the default store or of every store
// into the rules database, groups them if asked, then disables, deletes or leaves the source
// rules. After an import that stored anything the engine is switched off until the user has
// checked the imported rules.
class frmImportOutlookRules : public QDialog
{
    Q_OBJECT

public:
    explicit frmImportOutlookRules(QWidget* parent = nullptr);
    ~frmImportOutlookRules() override;

    QGroupBox* FraImportCriteria;
    QCheckBox* chkImportAllStores;
    QCheckBox* chkIgnoreDisabledRules;
    QGroupBox* FraGroupingOptions;
    QRadioButton* OptCreateGroup;
    QRadioButton* OptCreateFolderGroup;
    QRadioButton* OptNoRuleGroup;
    QGroupBox* FraDoThis;
    QRadioButton* optDisableOutlookRule;
    QRadioButton* optDeleteOutlookRule;
    QRadioButton* optLeaveOutlookRules;
    QPushButton* cmdImport;
    QPushButton* cmdCancel;
    sProgbar* sProgbar1;

private:
    void cmdImport_Click();
    int16_t ImportRules(const Outlook::StorePtr& store, int16_t& failed);
    // Builds the actions of a client rule into rule; false when it has none.
    bool BuildActions(const Outlook::Rule& source, RULE& rule);
    // Stores every word and address variant of base; true when at least one was stored.
    bool StoreVariants(const Outlook::Rule& source, RULE base);
    bool StoreAddressVariants(const Outlook::Rule& source, const RULE& base);
    // Stores one variant; a variant the database refuses marks the client rule as not imported.
    void AddImportedRule(RULE& rule, const QString& outlookRuleName);
    QString GetRecipientSMTPAddress(const Outlook::RuleRecipient& recipient);

    QWidget* m_previousOwner = nullptr;
    bool DeleteSourceRules = false;
    bool LeaveSourceRules = false;
    bool OnlyEnabledRules = true;
    bool CreateGroups = false;
    bool GroupByFolder = false;
    bool m_variantRefused = false;  // a variant of the client rule being imported was not stored
};
