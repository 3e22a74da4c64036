/*
 * Turns the mail client's own rules into records of the rules database. A click on the import
 * button copies the chosen options into members, then hands either the default store or each store
 * in turn to ImportRules. For each client rule that method builds the actions first, then expands
 * the words and addresses into variants, and AddImportedRule writes them one at a time. Refusals
 * travel back through m_variantRefused rather than a return value, so the flag has to be reset
 * before each client rule. The source rule is changed only after all its variants have been tried.
 */
#include "rulesui/frmImportOutlookRules.h"

#include <QCheckBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

#include "controls/sProgbar.h"
#include "core/ErrorTrap.h"
#include "core/modAPI.h"
#include "core/modGlobals.h"
#include "engine/classOstrel.h"
#include "engine/modEngineGlobals.h"
#include "platform/err/Err.h"
#include "platform/outlook/Application.h"
#include "platform/outlook/NameSpace.h"
#include "platform/outlook/store/Store.h"
#include "platform/win/Modal.h"
#include "store/classRulesDatabase.h"

namespace {

const QString kLog = QStringLiteral("ImportOutlookRules->ImportRules");
const QString kCrLf = QStringLiteral("\r\n");

// Returns the widget it was given, with its own type, so that creating, naming and assigning fit
// in one expression. An empty tip leaves the tooltip unset.
template <class W>
W* Named(W* widget, const char* name, const QString& tip = {})
{
    widget->setObjectName(QLatin1String(name));
    if (!tip.isEmpty())
        widget->setToolTip(tip);
    return widget;
}

// Null while there is no engine, so callers have to check the result before using it.
classRulesDatabase* Db() { return gEngine ? gEngine->RulesDatabase() : nullptr; }

}  // namespace

// Widgets are created without a parent; adding them to a layout that belongs to a box or to the
// dialog gives them one, and with it their owner. The slots are connected after the controls
// exist, and the owner change comes last.
frmImportOutlookRules::frmImportOutlookRules(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("frmImportOutlookRules"));
    setWindowTitle(QStringLiteral("Import Outlook Rules"));

    FraImportCriteria = Named(new QGroupBox(QStringLiteral("Import Criteria")), "FraImportCriteria");
    chkImportAllStores = Named(new QCheckBox(QStringLiteral("Import rules from all stores")), "chkImportAllStores");
    chkImportAllStores->setChecked(true);
    chkIgnoreDisabledRules = Named(new QCheckBox(QStringLiteral("Only import currently enabled rules")),
                                   "chkIgnoreDisabledRules",
                                   QStringLiteral("If enabled, only active Outlook rules will be imported.  Deselect "
                                                  "to import all Outlook rules."));
    chkIgnoreDisabledRules->setChecked(true);
    // Passing the box to the layout makes the box the parent of what is added below.
    auto* criteria = new QVBoxLayout(FraImportCriteria);
    criteria->addWidget(chkImportAllStores);
    criteria->addWidget(chkIgnoreDisabledRules);

    FraGroupingOptions = Named(new QGroupBox(QStringLiteral("Grouping Options")), "FraGroupingOptions");
    OptCreateGroup = Named(new QRadioButton(QStringLiteral("Create group based on Outlook rule name")), "OptCreateGroup");
    OptCreateFolderGroup = Named(new QRadioButton(QStringLiteral("Create group based on destination folder")),
                                 "OptCreateFolderGroup");
    OptNoRuleGroup = Named(new QRadioButton(QStringLiteral("Do not create groups for imported rules")), "OptNoRuleGroup");
    // The default choice: CreateGroups stays false and the imported rules get no group.
    OptNoRuleGroup->setChecked(true);
    auto* grouping = new QVBoxLayout(FraGroupingOptions);
    // Radio buttons exclude each other among those with the same parent. Placing these three in
    // their own box keeps this choice independent of the one about the source rules.
    for (QRadioButton* option : {OptCreateGroup, OptCreateFolderGroup, OptNoRuleGroup})
        grouping->addWidget(option);

    FraDoThis = Named(new QGroupBox(QStringLiteral("Do this with successfully imported rules")), "FraDoThis");
    optDisableOutlookRule = Named(new QRadioButton(QStringLiteral("Disable original Outlook rule")),
                                  "optDisableOutlookRule",
                                  QStringLiteral("Disables successfully imported Outlook rules (those not imported "
                                                 "will remain active)"));
    optDisableOutlookRule->setChecked(true);
    optDeleteOutlookRule = Named(new QRadioButton(QStringLiteral("Delete original Outlook rule")), "optDeleteOutlookRule",
                                 QStringLiteral("Rules successfully imported will be deleted from Outlook"));
    optLeaveOutlookRules = Named(new QRadioButton(QStringLiteral("Make no change to Outlook rule")),
                                 "optLeaveOutlookRules", QStringLiteral("No changes will be made to Outlook rules"));
    auto* doThis = new QVBoxLayout(FraDoThis);
    for (QRadioButton* option : {optDisableOutlookRule, optDeleteOutlookRule, optLeaveOutlookRules})
        doThis->addWidget(option);

    cmdImport = Named(new QPushButton(QStringLiteral("&Import")), "cmdImport");
    cmdImport->setDefault(true);
    cmdCancel = Named(new QPushButton(QStringLiteral("&Cancel")), "cmdCancel");
    sProgbar1 = Named(new sProgbar, "sProgbar1");
    sProgbar1->setFixedHeight(18);

    auto* buttons = new QHBoxLayout;
    buttons->addWidget(sProgbar1, 1);
    // The progress bar is hidden until an import starts and takes no room while hidden; this
    // stretch then keeps the two buttons at the right edge.
    buttons->addStretch();
    buttons->addWidget(cmdImport);
    buttons->addWidget(cmdCancel);
    auto* main = new QVBoxLayout(this);
    main->addWidget(FraImportCriteria);
    main->addWidget(FraGroupingOptions);
    main->addWidget(FraDoThis);
    main->addLayout(buttons);

    connect(cmdImport, &QPushButton::clicked, this, &frmImportOutlookRules::cmdImport_Click);
    connect(cmdCancel, &QPushButton::clicked, this, &QDialog::reject);

    Err::Attempt guard;
    // The previous owner is kept because the destructor needs it to undo this call.
    m_previousOwner = SetFormOwnerToOutlook(this);
    // Hidden explicitly, so that showing the dialog does not show the bar with it; cmdImport_Click
    // makes it visible.
    sProgbar1->setVisible(false);
}

frmImportOutlookRules::~frmImportOutlookRules()
{
    Err::Attempt guard;
    RestoreFormOwner(this, m_previousOwner);
}

// Runs the whole import inside the click and closes the dialog with accept() whether or not
// anything was imported. Without a session both store branches are skipped and the user gets the
// message for nothing imported.
void frmImportOutlookRules::cmdImport_Click()
{
    Err::Attempt guard;
    const QString head = QStringLiteral("ImportOutlookRules->ImportClick: ");
    sProgbar1->setVisible(true);
    // The options are read once here; the import methods below use these members and not the
    // controls.
    DeleteSourceRules = optDeleteOutlookRule->isChecked();
    OnlyEnabledRules = chkIgnoreDisabledRules->isChecked();
    CreateGroups = !OptNoRuleGroup->isChecked();
    // Folder grouping is what remains when groups are wanted and the rule name was not chosen, so
    // the folder button itself is not read.
    GroupByFolder = CreateGroups && !OptCreateGroup->isChecked();
    LeaveSourceRules = optLeaveOutlookRules->isChecked();

    int32_t imported = 0;
    int16_t failed = 0;
    Outlook::NameSpacePtr session = gOutlook ? gOutlook->Session() : nullptr;
    if (session && chkImportAllStores->isChecked()) {
        if (Outlook::StoresPtr stores = session->Stores()) {
            // Outlook collections count from 1, hence the start at 1 and the inclusive end.
            for (int32_t i = 1; i <= stores->Count(); ++i) {
                Outlook::StorePtr store = stores->Item(i);
                if (!store)
                    continue;
                // ImportRules overwrites its failure count, so each store gets its own and the
                // total is added up below.
                int16_t storeFailed = 0;
                const int16_t n = ImportRules(store, storeFailed);
                LogLine(head + store->DisplayName() + QLatin1Char(' ') + QString::number(n)
                            + QStringLiteral(" rules successfully imported"), 4);
                LogLine(head + store->DisplayName() + QLatin1Char(' ') + QString::number(storeFailed)
                            + QStringLiteral(" rules failed to import"), 4);
                imported += n;
                failed = int16_t(failed + storeFailed);
            }
        }
    } else if (session) {
        if (Outlook::StorePtr store = session->DefaultStore()) {
            LogLine(head + QStringLiteral("Importing from ") + store->DisplayName(), 4);
            // With a single store there is nothing to add up, so the total itself serves as the
            // output argument.
            imported = ImportRules(store, failed);
        }
    }
    LogPendingError(QStringLiteral("ImportOutlookRules->ImportClick"));

    if (imported < 1) {
        MsgBox(QStringLiteral("No rules imported") + kCrLf + QString::number(failed)
                   + QStringLiteral(" rule(s) failed to import."),
               vbInformation, QStringLiteral("Import Complete"));
    } else {
        // The engine is switched off before the message box opens, so the new rules are not
        // applied while the user is still reading it.
        if (gEngine)
            gEngine->setEnabled(false);
        MsgBox(QString::number(imported) + QStringLiteral(" rules imported.") + kCrLf + QString::number(failed)
                   + QStringLiteral(" rule(s) weren't imported.") + kCrLf + kCrLf
                   + QStringLiteral("IMPORTANT: Ostrel has now been disabled.  Please check") + kCrLf
                   + QStringLiteral("the imported rules in the Ostrel (Ostrel...Rules...Manage...") + kCrLf
                   + QStringLiteral("and then re-enable Ostrel (Ostrel... Options...) once you") + kCrLf
                   + QStringLiteral("have verified they are as expected."),
               vbInformation, QStringLiteral("Import Complete"));
    }
    accept();
}

// Returns how many client rules were imported, not how many records were written: one client rule
// with two senders and two recipients gives four records but counts once. A store whose rules
// can't be read, or that has none, returns 0 with failed at 0.
int16_t frmImportOutlookRules::ImportRules(const Outlook::StorePtr& store, int16_t& failed)
{
    int16_t imported = 0;
    failed = 0;
    // Drops any older error, so that what is logged after a failed GetRules belongs to that call.
    Err::Clear();
    Outlook::RulesPtr rules = store->GetRules();
    if (!rules) {
        LogPendingError(kLog);
        return 0;
    }
    if (rules->Count() < 1)
        return 0;
    sProgbar1->SetMin(0);
    // One step per client rule; the bar starts again from 0 for each store.
    sProgbar1->SetMax(float(rules->Count()));
    sProgbar1->SetValue(0);

    // The imported rules themselves, so that a rule of the same name that was not imported stays.
    std::vector<Outlook::RulePtr> toDelete;
    const std::vector<Outlook::RulePtr> all = rules->All();
    for (const Outlook::RulePtr& source : all) {
        bool stored = false;
        // Must be reset for each rule, otherwise one refusal would make all later rules of the
        // import count as failed.
        m_variantRefused = false;
        RULE rule = NewEmptyRule();
        // A disabled rule passed over because of the option keeps stored at false, and so is
        // counted in failed below.
        if (!OnlyEnabledRules || source->Enabled) {
            if (!BuildActions(*source, rule)) {
                LogLine(QStringLiteral("ImportOutlookRules->ImportRules: no actions"), 5);
            } else {
                // Anything that is not a send rule is taken as incoming.
                rule.IncomingRule = source->RuleType != Outlook::olRuleSend;
                // Read before the source rule may be disabled further down; copying it later would
                // store the imported rule as disabled too.
                rule.enabled = source->Enabled;
                stored = StoreVariants(*source, rule);
            }
        }
        // Errors from building and storing end here, so the LogPendingError below reports what
        // went wrong while changing the source rule.
        Err::Clear();
        // A client rule counts as imported only when every one of its variants was stored: one
        // the database refused would otherwise be lost with the disabled or deleted source rule.
        if (stored && !m_variantRefused) {
            ++imported;
            if (!LeaveSourceRules) {
                if (DeleteSourceRules) {
                    // Only collected here; the removals run after the loop and share one Save.
                    toDelete.push_back(source);
                } else {
                    // Disabling is saved rule by rule, unlike the deletions.
                    source->Enabled = false;
                    rules->Save();
                }
            }
        } else {
            ++failed;
        }
        LogPendingError(kLog);
        // Advances for failed and skipped rules as well, so the bar reaches its maximum.
        sProgbar1->SetValue(sProgbar1->Value() + 1);
        // The loop does not return to the event loop between rules, so the dialog is painted
        // directly to show the progress.
        repaint();
    }
    if (!toDelete.empty()) {
        for (const Outlook::RulePtr& source : toDelete)
            rules->Remove(source);
        rules->Save();
        LogPendingError(kLog);
    }
    return imported;
}

// Fills the action slots and returns whether there are any. k only matters as zero or not zero: it
// tells a rule with some action from one with none. The number of slots comes from the forward
// addresses, one slot each, while folder, copy and delete are written once.
bool frmImportOutlookRules::BuildActions(const Outlook::Rule& source, RULE& rule)
{
    int k = 0;
    RULEACTIONS& a = rule.action;
    a.ActionCount = 0;
    if (source.CopyToFolder.Enabled || source.MoveToFolder.Enabled) {
        // When both copy and move are enabled, the copy and its folder are used.
        const bool copy = source.CopyToFolder.Enabled;
        a.TargetFolder[0] = copy ? source.CopyToFolder.FolderPath : source.MoveToFolder.FolderPath;
        LogLine(QStringLiteral("ImportOutlookRules->ImportRules: outlook rule ") + (copy ? "copy" : "move")
                    + QStringLiteral(" to folder=") + a.TargetFolder[0],
                5);
        a.Copy[0] = copy;
        ++k;
    } else {
        LogLine(QStringLiteral("ImportOutlookRules->ImportRules: no move or copy"), 5);
    }

    // Forward recipients first, then those forwarded as attachment after them, one slot each.
    QStringList forwardTo;
    for (const Outlook::RuleRecipientAction* forward : {&source.Forward, &source.ForwardAsAttachment}) {
        if (!forward->Enabled)
            continue;
        if (forward->Recipients.empty()) {
            ++k;  // a forward without recipients counts, and leaves its slot empty
            continue;
        }
        for (const Outlook::RuleRecipient& r : forward->Recipients) {
            forwardTo << r.Address;
            ++k;
        }
    }
    // One address or none leaves the count at 0 here; the branch further down then settles it as 1
    // or 0.
    if (forwardTo.size() > 1)
        a.ActionCount = int32_t(forwardTo.size());

    if (source.Delete) {
        // Without a folder the deletion becomes a move to Deleted Items. If a folder is already
        // set, that target is kept and the delete flag is added to it.
        if (a.TargetFolder[0].isEmpty()) {
            a.TargetFolder[0] = QStringLiteral("Deleted Items");
            a.Copy[0] = false;
        } else {
            a.Delete = true;
        }
        ++k;
    }
    if (source.DeletePermanently) {
        a.Delete = true;
        ++k;
    }
    // Mark-as-read is the one entry of this list that is carried over. A rule whose sole action is
    // of another type leaves k at 0 and is rejected as having no actions.
    for (const Outlook::RuleAction& other : source.Actions) {
        if (other.ActionType == Outlook::olRuleActionMarkRead && other.Enabled) {
            a.MarkAsRead[0] = true;
            ++k;
        }
    }

    // Two forward addresses and one as attachment give a count of 3: the slots are resized to 3
    // and the read mark is copied from slot 0 to the others. A rule with a folder and a read mark
    // but no forward gets a single slot.
    if (a.ActionCount > 1) {
        a.ResizeSlots(a.ActionCount);
        if (a.MarkAsRead[0]) {
            for (int i = 0; i < a.ActionCount; ++i)
                a.MarkAsRead[i] = true;
        }
    } else {
        a.ActionCount = k > 0 ? 1 : 0;
    }
    // Has to follow ResizeSlots, because slots past the first are written here.
    for (int i = 0; i < forwardTo.size(); ++i)
        a.ForwardTo[i] = forwardTo[i];
    return a.ActionCount > 0;
}

// base is taken by value since the loops rewrite its word fields. Each combination goes on to
// StoreAddressVariants, which multiplies it by the addresses.
bool frmImportOutlookRules::StoreVariants(const Outlook::Rule& source, RULE base)
{
    bool stored = false;
    // An empty word list gives a bound of 0 and so still one pass, in which value() yields an
    // empty string. Two words give a bound of 1 and two passes.
    const qsizetype bodyBound = std::max<qsizetype>(0, source.BodyWords.size() - 1);
    const qsizetype subjectBound = std::max<qsizetype>(0, source.SubjectWords.size() - 1);
    LogLine(QStringLiteral("iBodyCriteria=") + QString::number(bodyBound), 5);
    for (qsizetype i = 0; i <= bodyBound; ++i) {
        base.BodyContains = source.BodyWords.value(i);
        LogLine(QStringLiteral("iSubjectCriteria=") + QString::number(subjectBound), 5);
        for (qsizetype j = 0; j <= subjectBound; ++j) {
            for (int v = 0; v <= 1; ++v) {
                const QString word = source.SubjectWords.value(j);
                if (!word.isEmpty()) {
                    // Each subject word is tried as subject text and as body text.
                    base.SubjectContains = v == 0 ? word : QString();
                    base.BodyContains = v == 0 ? QString() : word;
                }
                // The call stands before the ||, so it still runs after an earlier variant has set
                // stored.
                stored = StoreAddressVariants(source, base) || stored;
                // Without a subject word the second pass would store the same variant again, so it
                // is left out. With the word W the first pass stores W as subject text and the
                // second stores it as body text.
                if (base.SubjectContains.isEmpty())
                    break;
            }
        }
    }
    return stored;
}

// Stores one rule per recipient and sender: two of each give four. An empty list on either side
// counts as one pass with that address cleared. Returns false when no pair had usable addresses,
// and the client rule then counts as failed.
bool frmImportOutlookRules::StoreAddressVariants(const Outlook::Rule& source, const RULE& base)
{
    bool stored = false;
    // Takes its rule by value, so that clearing enabled or setting the sender does not reach the
    // caller's copy.
    auto storeWithSenders = [&](RULE copy) {
        if (source.From.empty()) {
            copy.fromEmail.clear();
            if (copy.toEmail.isEmpty())
                copy.enabled = false;  // no address at all: kept, but not run
            AddImportedRule(copy, source.Name);
            // Set without looking at the outcome of the write; a refusal by the database arrives
            // through m_variantRefused, which ImportRules checks along with this result.
            stored = true;
            return;
        }
        for (const Outlook::RuleRecipient& from : source.From) {
            copy.fromEmail = GetRecipientSMTPAddress(from);
            // A sender that yields no SMTP address is passed over. The others are still stored,
            // and one of them is enough for the client rule to count.
            if (copy.fromEmail.contains(QLatin1Char('@'))) {
                AddImportedRule(copy, source.Name);
                stored = true;
            }
        }
    };

    if (source.SentTo.empty()) {
        RULE copy = base;
        copy.toEmail.clear();
        storeWithSenders(copy);
        return stored;
    }
    for (const Outlook::RuleRecipient& to : source.SentTo) {
        RULE copy = base;
        copy.toEmail = GetRecipientSMTPAddress(to);
        LogLine(QStringLiteral("ImportOutlookRules->ImportRules: sent to = ") + to.Address, 5);
        // A recipient without an address would leave the rule matching every recipient.
        if (copy.toEmail.isEmpty())
            continue;
        storeWithSenders(copy);
    }
    return stored;
}

// Sets the group and ids on the caller's rule itself and then writes it. It returns nothing: a
// refused write is noted in m_variantRefused.
void frmImportOutlookRules::AddImportedRule(RULE& rule, const QString& outlookRuleName)
{
    Err::Attempt guard;
    classRulesDatabase* db = Db();
    if (!db)
        return;
    QString group;
    if (CreateGroups) {
        if (!GroupByFolder && !outlookRuleName.isEmpty()) {
            group = outlookRuleName;
        } else if (GroupByFolder && !rule.action.TargetFolder[0].isEmpty()) {
            const QString& path = rule.action.TargetFolder[0];
            // Takes the last part of the path, so a folder path ending in \Inbox\Clients gives
            // Clients. Without a backslash lastIndexOf returns -1 and the whole text is used, as
            // with Deleted Items.
            group = path.mid(path.lastIndexOf(QLatin1Char('\\')) + 1);
        }
    }
    LogLine(QStringLiteral("ImportOutlookRules->AddImportedRule: (") + group + QStringLiteral(") ")
                + db->RuleSingleLineDescription(rule),
            4);
    // The sender loop passes the same copy again for each sender, so ids are cleared before each
    // write and none carries over from the previous one.
    rule.ID = 0;
    for (int i = 0; i < rule.action.ActionCount; ++i)
        rule.action.ID[i] = 0;
    // With no group name the rule keeps the GroupID it came with.
    if (!group.isEmpty()) {
        rule.GroupID = db->GetGroupID(group, QStringLiteral("Automatically created group during Outlook rules import."),
                                      true);
    }
    if (!db->AddUpdateRule(rule)) {
        m_variantRefused = true;
        LogLine(QStringLiteral("ImportOutlookRules->AddImportedRule: not stored; the client rule \"") + outlookRuleName
                    + QStringLiteral("\" is left as it is"),
                0);
    }
    LogPendingError(QStringLiteral("ImportOutlookRules->AddImportedRule"));
}

// Prefers Address and falls back to PrimarySmtpAddress when it has no @, as with an Exchange
// address such as /o=Org/cn=bob. The result can be empty, which callers have to handle: senders
// are tested for an @, recipients for being empty.
QString frmImportOutlookRules::GetRecipientSMTPAddress(const Outlook::RuleRecipient& recipient)
{
    QString s = recipient.Address;
    if (!s.contains(QLatin1Char('@')))
        s = recipient.PrimarySmtpAddress;
    LogLine(QStringLiteral("ImportOutlookRules->GetRecipientSMTPAddress: ") + s, 5);
    return s;
}
