// The options window's Quick Filing, Toolbar and Exchange pages: check boxes over the options store.
#include "host/frmControl.h"

#include "core/Hooks.h"
#include "core/modOptions.h"
#include "engine/EngineHooks.h"
#include "engine/classOstrel.h"
#include "engine/modEngineGlobals.h"
#include "platform/err/Err.h"
#include "store/classRulesDatabase.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QRadioButton>
#include <QVBoxLayout>

namespace {

// One check box of a page and its option.
struct BoxOption
{
    // Borrowed from the window, which must outlive the list.
    QCheckBox* box;
    // Points at the option's constant, so the list carries no copy of it.
    const BoolOption* option;
};

// The Quick Filing boxes with their options, in the order they are loaded and saved.
QList<BoxOption> quickFileOptions(const frmControl& f)
{
    // Built anew on each call from the window's current pointers, so it may be used only after
    // buildQuickFilePage has created the boxes. A new Quick Filing box has to be added here, or it
    // will be shown but neither loaded nor saved.
    return {
        {f.chkCheckEmailAddress, &kOptionQuickFileCheckEmailAddress},
        {f.chkCheckSubject, &kOptionQuickFileCheckEmailSubject},
        {f.chkEmailBody, &kOptionQuickFileCheckEmailBody},
        {f.chkUseWholeWordMatching, &kOptionQuickFileWholeWordMatching},
        {f.chkAnalyseEveryFolder, &kOptionQuickFileAnalyseAllFolders},
        {f.chkCreateAutofileCopy, &kOptionQuickFileCreateCopyRule},
        {f.chkOnlySuggestForUnfiledItems, &kOptionQuickFileOnlyAdviseUnfiled},
    };
}

}  // namespace

void frmControl::buildQuickFilePage()
{
    QWidget* page = picOptions[3];
    // One sentence serves three boxes; arg() puts "address", "subject" or "body" in place of %1.
    const QString matchTip = QStringLiteral("The email %1 is compared to folder names, and matches included as possible filing locations");
    Frame6 = makeFrame(page, "Frame6", QStringLiteral("Automatic Folder Selection"));
    chkCheckEmailAddress = makeCheck(Frame6, "chkCheckEmailAddress", QStringLiteral("Check email address"), matchTip.arg("address"));
    chkCheckSubject = makeCheck(Frame6, "chkCheckSubject", QStringLiteral("Check email subject"), matchTip.arg("subject"));
    chkEmailBody = makeCheck(Frame6, "chkEmailBody", QStringLiteral("Check email body (can be slow, and give strange results!)"),
                             matchTip.arg("body"));
    chkUseWholeWordMatching = makeCheck(
        Frame6, "chkUseWholeWordMatching", QStringLiteral("Use whole word matching (recommended)"),
        QStringLiteral("If this isn't enabled, then folder names that contain words found in checked parts of the email "
                       "will be included as possible file locations (e.g. \"pub\" will match \"public\")"));
    chkAnalyseEveryFolder = makeCheck(Frame6, "chkAnalyseEveryFolder", QStringLiteral("Check every folder name (can be slow!)"));
    chkOnlySuggestForUnfiledItems =
        makeCheck(Frame6, "chkOnlySuggestForUnfiledItems", QStringLiteral("Only suggest for unfiled items"),
                  QStringLiteral("Possible filing locations are only discovered for items that have not already been "
                                 "filed (i.e. are in the inbox)"));
    auto* selection = new QVBoxLayout(Frame6);
    selection->setSpacing(2);
    for (QCheckBox* box : {chkCheckEmailAddress, chkCheckSubject, chkEmailBody, chkUseWholeWordMatching,
                           chkAnalyseEveryFolder, chkOnlySuggestForUnfiledItems})
        selection->addWidget(box);

    FraFilingOptions = makeFrame(page, "FraFilingOptions", QStringLiteral("Filing Options"));
    chkCreateAutofileCopy =
        makeCheck(FraFilingOptions, "chkCreateAutofileCopy", QStringLiteral("Create a copy of the message in the filed folder"),
                  QStringLiteral("If selected, the message will be copied to the filing folder (default is to move)"));
    (new QVBoxLayout(FraFilingOptions))->addWidget(chkCreateAutofileCopy);

    auto* column = new QVBoxLayout(page);
    column->setContentsMargins(0, 0, 0, 0);
    column->addWidget(Frame6);
    column->addWidget(FraFilingOptions);
    column->addStretch();
    // Every check box inside Frame6 is found by type, and the copy box is added by hand because it
    // sits in the other frame. The search sees only what exists by now, so this has to follow the
    // creation of the boxes.
    for (QCheckBox* box : Frame6->findChildren<QCheckBox*>() + QList<QCheckBox*>{chkCreateAutofileCopy})
        connect(box, &QCheckBox::toggled, this, &frmControl::SetDirty);
}

void frmControl::buildToolbarPage()
{
    QWidget* page = picOptions[4];
    Frame8 = makeFrame(page, "Frame8", QStringLiteral("Toolbar Options"));
    chkShowManageRules = makeCheck(Frame8, "chkShowManageRules", QStringLiteral("Show 'Manage Rules' button"));
    lblWhenClicked = makeLabel(Frame8, "lblWhenClicked", QStringLiteral("When clicked:"));
    // The two option buttons share Frame8 as their parent, which is what makes Qt treat them as a
    // pair: selecting one clears the other. Moving one to another parent would break that.
    OptShowStandard = new QRadioButton(QStringLiteral("Show standard editor"), Frame8);
    OptShowStandard->setObjectName(QStringLiteral("OptShowStandard"));
    OptShowGroups = new QRadioButton(QStringLiteral("Show groups editor"), Frame8);
    OptShowGroups->setObjectName(QStringLiteral("OptShowGroups"));
    chkShowIsItemSpam = makeCheck(Frame8, "chkShowIsItemSpam", QStringLiteral("Show 'Is Item Spam' button"),
                                  QStringLiteral("If enabled, 'Is Item Spam' button is shown on the toolbar, which allows "
                                                 "the spam characteristics of selected message to be displayed"));
    chkShowProcessItem = makeCheck(Frame8, "chkShowProcessItem", QStringLiteral("Show 'Process Item' button"),
                                   QStringLiteral("If selected, adds 'Process Item' button to force processing of selected item(s)"));
    chkProcessItemIncludesDisabled =
        makeCheck(Frame8, "chkProcessItemIncludesDisabled", QStringLiteral("'Process Item' includes disabled rules"));
    chkShowRenameAttachments = makeCheck(Frame8, "chkShowRenameAttachments", QStringLiteral("Show Rename Attachments button"));
    chkShowQuickFileButtons = makeCheck(Frame8, "chkShowQuickFileButtons", QStringLiteral("Show Quick File Buttons"));

    auto* grid = new QGridLayout(Frame8);
    grid->setVerticalSpacing(2);
    // An empty first column of 16 pixels serves as an indent. The label and the two option buttons
    // start in the second column, below the box they belong to, while the check boxes span both
    // columns and start at the left edge.
    grid->setColumnMinimumWidth(0, 16);
    grid->addWidget(chkShowManageRules, 0, 0, 1, 2);
    grid->addWidget(lblWhenClicked, 1, 1);
    grid->addWidget(OptShowStandard, 2, 1);
    grid->addWidget(OptShowGroups, 3, 1);
    // Rows 0 to 3 are taken by the 'Manage Rules' box, the label and the two option buttons.
    int row = 4;
    for (QCheckBox* box : {chkShowIsItemSpam, chkShowProcessItem, chkProcessItemIncludesDisabled, chkShowRenameAttachments,
                           chkShowQuickFileButtons})
        grid->addWidget(box, row++, 0, 1, 2);

    auto* column = new QVBoxLayout(page);
    column->setContentsMargins(0, 0, 0, 0);
    column->addWidget(Frame8);
    column->addStretch();
    // The option buttons are not QCheckBox objects, so this search passes them by. They are
    // connected separately because selecting one is not a change in every case.
    for (QCheckBox* box : Frame8->findChildren<QCheckBox*>())
        connect(box, &QCheckBox::toggled, this, &frmControl::SetDirty);
    // One selection makes both buttons send toggled, one going on and the other off. Reacting to
    // the one going on runs a single handler for each choice.
    connect(OptShowStandard, &QRadioButton::toggled, this, [this](bool on) {
        if (on)
            OptShowStandard_Click();
    });
    connect(OptShowGroups, &QRadioButton::toggled, this, [this](bool on) {
        if (on)
            OptShowGroups_Click();
    });
}

void frmControl::buildExchangePage()
{
    QWidget* page = picOptions[6];
    Frame9 = makeFrame(page, "Frame9", QStringLiteral("Exchange options"));
    chkDisableAdditionalMailboxCache =
        makeCheck(Frame9, "chkDisableAdditionalMailboxCache", QStringLiteral("Disable additional mailbox cache"));
    chkEnablePublicFolderCache = makeCheck(Frame9, "chkEnablePublicFolderCache", QStringLiteral("Enable Public Folder cache"));
    auto* boxes = new QVBoxLayout(Frame9);
    boxes->addWidget(chkDisableAdditionalMailboxCache);
    boxes->addWidget(chkEnablePublicFolderCache);
    auto* column = new QVBoxLayout(page);
    column->setContentsMargins(0, 0, 0, 0);
    column->addWidget(Frame9);
    column->addStretch();
    // LoadExchangeOptions locks this box, so from then on its signal can come from code but not
    // from a click.
    connect(chkDisableAdditionalMailboxCache, &QCheckBox::toggled, this, &frmControl::SetDirty);
    connect(chkEnablePublicFolderCache, &QCheckBox::toggled, this, &frmControl::SetDirty);
}

// ---- Quick Filing ----

void frmControl::LoadQuickFileOptions()
{
    // Setting a box to a value it does not yet show runs SetDirty through its signal, so the
    // change mark can be set by loading alone.
    Err::Attempt guard;
    const QList<BoxOption> options = quickFileOptions(*this);
    for (const BoxOption& o : options)
        o.box->setChecked(ReadBoolean(*o.option));
}

// Unlike the load, each option gets its own Err::Attempt, ended before the next one is stored.
void frmControl::SaveQuickFileOptions()
{
    const QList<BoxOption> options = quickFileOptions(*this);
    for (const BoxOption& o : options) {
        Err::Attempt step;
        SaveBoolean(*o.option, o.box->isChecked());
    }
}

// ---- Toolbar ----

void frmControl::LoadToolbarOptions()
{
    Err::Attempt guard;
    chkShowManageRules->setChecked(ReadBoolean(kOptionToolbarShowManageRules));
    // The stored value chooses between two buttons, so one of them has to be selected outright;
    // clearing the other is left to Qt. With nothing stored as true, the standard editor is
    // selected.
    if (ReadBoolean(kOptionToolbarShowManageGroups))
        OptShowGroups->setChecked(true);
    else
        OptShowStandard->setChecked(true);
    // The remaining boxes map one to one to their options. The editor choice is left out because
    // it is one option shown by two buttons.
    const BoxOption options[] = {
        {chkShowIsItemSpam, &kOptionToolbarShowIsItemSpam},
        {chkShowProcessItem, &kOptionToolbarShowProcessItem},
        {chkShowRenameAttachments, &kOptionToolbarShowRenameAttachments},
        {chkShowQuickFileButtons, &kOptionToolbarShowQuickFileButtons},
        {chkProcessItemIncludesDisabled, &kOptionToolbarProcessItemIncludesDisabled},
    };
    for (const BoxOption& o : options)
        o.box->setChecked(ReadBoolean(*o.option));
}

void frmControl::SaveToolbarOptions()
{
    // All controls are read while the array is built, before the first option is stored, so
    // nothing that happens during storing can alter what is saved. The pair holds a reference to
    // the option's constant and a copy of the state. One value covers both option buttons: groups
    // selected is true, standard selected is false.
    const std::pair<const BoolOption&, bool> values[] = {
        {kOptionToolbarShowManageRules, chkShowManageRules->isChecked()},
        {kOptionToolbarShowManageGroups, OptShowGroups->isChecked()},
        {kOptionToolbarShowIsItemSpam, chkShowIsItemSpam->isChecked()},
        {kOptionToolbarShowProcessItem, chkShowProcessItem->isChecked()},
        {kOptionToolbarShowRenameAttachments, chkShowRenameAttachments->isChecked()},
        {kOptionToolbarShowQuickFileButtons, chkShowQuickFileButtons->isChecked()},
        {kOptionToolbarProcessItemIncludesDisabled, chkProcessItemIncludesDisabled->isChecked()},
    };
    // Each option is stored under its own attempt, so they are dealt with one at a time.
    for (const auto& [option, value] : values) {
        Err::Attempt step;
        SaveBoolean(option, value);
    }
    // Placed after the loop, so the toolbar is told once for the whole page and not once for each
    // of the seven options, and by then every option has had its turn.
    Err::Attempt step;
    // The toolbar shows or hides its optional buttons at once.
    hooks<EngineHooks>().UpdateOptionalButtons();
}

namespace {
// The stored "Show Manage Groups", read through the program's engine.
bool storedShowGroups()
{
    // This goes through the global engine, not the window's own pointer. Without an engine or a
    // database the answer is false, the same as a stored standard editor, and the option is not
    // read.
    classRulesDatabase* db = gEngine ? gEngine->RulesDatabase() : nullptr;
    return db && ReadOption(*db, kOptionToolbarShowManageGroups);
}
}  // namespace

// The two option buttons compare with the store, not with each other.
void frmControl::OptShowGroups_Click()
{
    // Selecting groups is a change if the store says standard. The handler can set the mark but
    // does not take it away: with standard stored, choosing groups and then standard again leaves
    // the window changed.
    Err::Attempt guard;
    if (!storedShowGroups())
        SetDirty();
}

void frmControl::OptShowStandard_Click()
{
    // The mirror case: going to standard is a change while the store says groups, as it does after
    // groups has been applied.
    Err::Attempt guard;
    if (storedShowGroups())
        SetDirty();
}

// ---- Exchange ----

void frmControl::LoadExchangeOptions()
{
    // The locked box is still filled from the store, so the user can see the setting.
    Err::Attempt guard;
    chkEnablePublicFolderCache->setChecked(ReadBoolean(kOptionExchangeEnablePublicFolderCache));
    chkDisableAdditionalMailboxCache->setChecked(ReadBoolean(kOptionExchangeDisableAdditionalMailboxCache));
    // Shows the stored value, and cannot be changed.
    chkDisableAdditionalMailboxCache->setEnabled(false);
}

// The inner block ends the first attempt before the second begins. The locked box is saved as
// well, with the value it shows, so an option missing from the store is there as "false" after the
// first Apply.
void frmControl::SaveExchangeOptions()
{
    {
        Err::Attempt step;
        SaveBoolean(kOptionExchangeEnablePublicFolderCache, chkEnablePublicFolderCache->isChecked());
    }
    Err::Attempt step;
    SaveBoolean(kOptionExchangeDisableAdditionalMailboxCache, chkDisableAdditionalMailboxCache->isChecked());
}
