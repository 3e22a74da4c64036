#include "junk/windows/dlgBuildSpamDatabase.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStyle>
#include <QVBoxLayout>
#include <algorithm>

#include "core/ErrorTrap.h"
#include "core/modAPI.h"
#include "core/modGlobals.h"
#include "core/modRegistrySettings.h"
#include "junk/clsSpamFilter.h"
#include "platform/err/Err.h"
#include "platform/outlook/Application.h"
#include "platform/outlook/Item.h"
#include "platform/outlook/Items.h"
#include "platform/outlook/MAPIFolder.h"
#include "platform/outlook/NameSpace.h"
#include "platform/win/Modal.h"
#include "store/clsFolderCache.h"

namespace {

const QString kSection = QStringLiteral("Antipam");  // spelled so in the registry
const QString kGoodFolder = QStringLiteral("Good folder");
const QString kBadFolder = QStringLiteral("Bad folder");
constexpr int32_t kItemsSavedTogether = 100;  // items a side trains between two saves

QLineEdit* Counter(const char* name, QWidget* parent)
{
    auto* box = new QLineEdit(QStringLiteral("0"), parent);
    box->setObjectName(QLatin1String(name));
    box->setReadOnly(true);
    box->setAlignment(Qt::AlignRight);
    return box;
}

QLabel* NamedLabel(const char* name, const QString& text, QWidget* parent)
{
    auto* label = new QLabel(text, parent);
    label->setObjectName(QLatin1String(name));
    return label;
}

template <class Widget>
Widget* Named(Widget* widget, const char* name)
{
    widget->setObjectName(QLatin1String(name));
    return widget;
}

// The number of items directly in a folder; 0 for a folder that could not be opened.
int32_t ItemCount(const Outlook::MAPIFolderPtr& folder)
{
    if (!folder)
        return 0;
    const Outlook::ItemsPtr items = folder->Items();
    return items ? items->Count() : 0;
}

// The display name of the session's Inbox, the good folder when none was saved.
QString InboxName()
{
    Err::Attempt attempt;
    const Outlook::NameSpacePtr session = gOutlook ? gOutlook->Session() : nullptr;
    const Outlook::MAPIFolderPtr inbox = session ? session->GetDefaultFolder(Outlook::olFolderInbox) : nullptr;
    return inbox ? inbox->Name() : QString();
}

}  // namespace

dlgBuildSpamDatabase::dlgBuildSpamDatabase(clsSpamFilter* filter, clsFolderCache* folderCache, QWidget* parent)
    : QDialog(parent), m_filter(filter), m_folderCache(folderCache)
{
    setObjectName(QStringLiteral("dlgBuildSpamDatabase"));
    setWindowTitle(QStringLiteral("Build Spam Database"));
    const QIcon folderPicture = style()->standardIcon(QStyle::SP_DirIcon);

    Frame1 = Named(new QGroupBox(QStringLiteral("Folder with good mail"), this), "Frame1");
    txtGoodFolder = Named(new QLineEdit(Frame1), "txtGoodFolder");
    cmdSelectGoodFolder = Named(new QPushButton(folderPicture, QString(), Frame1), "cmdSelectGoodFolder");
    chkIncludeSubfolders = Named(new QCheckBox(QStringLiteral("Include subfolders"), Frame1), "chkIncludeSubfolders");
    auto* good = new QGridLayout(Frame1);
    good->addWidget(txtGoodFolder, 0, 0);
    good->addWidget(cmdSelectGoodFolder, 0, 1);
    good->addWidget(chkIncludeSubfolders, 1, 0, 1, 2);

    Frame2 = Named(new QGroupBox(QStringLiteral("Folder with bad mail"), this), "Frame2");
    txtBadFolder = Named(new QLineEdit(Frame2), "txtBadFolder");
    cmdSelectBadFolder = Named(new QPushButton(folderPicture, QString(), Frame2), "cmdSelectBadFolder");
    auto* bad = new QHBoxLayout(Frame2);
    bad->addWidget(txtBadFolder);
    bad->addWidget(cmdSelectBadFolder);

    chkClearDatabase = Named(new QCheckBox(QStringLiteral("Clear database first"), this), "chkClearDatabase");
    chkClearDatabase->setToolTip(QStringLiteral("Select this option to clear the database before processing the email."));
    chkBalanceGoodAndBad =
        Named(new QCheckBox(QStringLiteral("Balance good and bad count"), this), "chkBalanceGoodAndBad");
    chkBalanceGoodAndBad->setToolTip(QStringLiteral("Select this option to ensure that spam and ham are evenly balanced"));

    Frame3 = Named(new QGroupBox(QStringLiteral("Progress"), this), "Frame3");
    Label1 = NamedLabel("Label1", QStringLiteral("Email processed:"), Frame3);
    Label2 = NamedLabel("Label2", QStringLiteral("Good:"), Frame3);
    Label3 = NamedLabel("Label3", QStringLiteral("Bad:"), Frame3);
    txtEmailsGood = Counter("txtEmailsGood", Frame3);
    txtEmailsBad = Counter("txtEmailsBad", Frame3);
    Label4 = NamedLabel("Label4", QStringLiteral("Token count:"), Frame3);
    Label5 = NamedLabel("Label5", QStringLiteral("Good:"), Frame3);
    Label6 = NamedLabel("Label6", QStringLiteral("Bad:"), Frame3);
    txtTokensGood = Counter("txtTokensGood", Frame3);
    txtTokensBad = Counter("txtTokensBad", Frame3);
    auto* progress = new QGridLayout(Frame3);
    progress->addWidget(Label1, 0, 0);
    progress->addWidget(Label2, 0, 1);
    progress->addWidget(txtEmailsGood, 0, 2);
    progress->addWidget(Label3, 0, 3);
    progress->addWidget(txtEmailsBad, 0, 4);
    progress->addWidget(Label4, 1, 0);
    progress->addWidget(Label5, 1, 1);
    progress->addWidget(txtTokensGood, 1, 2);
    progress->addWidget(Label6, 1, 3);
    progress->addWidget(txtTokensBad, 1, 4);
    progress->setColumnStretch(2, 1);
    progress->setColumnStretch(4, 1);

    OKButton = Named(new QPushButton(QStringLiteral("&OK"), this), "OKButton");
    OKButton->setDefault(true);
    CancelButton = Named(new QPushButton(QStringLiteral("&Cancel"), this), "CancelButton");
    CancelButton->setAutoDefault(false);
    cmdSelectGoodFolder->setAutoDefault(false);
    cmdSelectBadFolder->setAutoDefault(false);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(OKButton);
    buttons->addWidget(CancelButton);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(Frame1);
    layout->addWidget(Frame2);
    layout->addWidget(chkClearDatabase);
    layout->addWidget(chkBalanceGoodAndBad);
    layout->addWidget(Frame3);
    layout->addStretch(1);
    layout->addLayout(buttons);
    resize(420, sizeHint().height());

    connect(OKButton, &QPushButton::clicked, this, &dlgBuildSpamDatabase::OKButton_Click);
    connect(CancelButton, &QPushButton::clicked, this, &dlgBuildSpamDatabase::CancelButton_Click);
    connect(cmdSelectGoodFolder, &QPushButton::clicked, this, [this] { PickFolder(txtGoodFolder); });
    connect(cmdSelectBadFolder, &QPushButton::clicked, this, [this] { PickFolder(txtBadFolder); });

    m_previousOwner = SetFormOwnerToOutlook(this);
    txtGoodFolder->setText(ReadSetting(kSection, kGoodFolder, InboxName()));
    txtBadFolder->setText(ReadSetting(kSection, kBadFolder));
}

dlgBuildSpamDatabase::~dlgBuildSpamDatabase()
{
    Unload();
}

void dlgBuildSpamDatabase::ShowModal()
{
    // Hiding the window for a folder pick ends its modal run; it runs modally again until it is
    // closed, so the client's other windows never take input while it is open.
    do {
        m_pickEndedRun = false;
        Win::RunModal(*this);
        if (m_pickEndedRun && !m_unloaded)
            hide();  // the next run shows it again, modal
    } while (m_pickEndedRun && !m_unloaded);
}

void dlgBuildSpamDatabase::Unload()
{
    if (m_unloaded)
        return;
    m_unloaded = true;
    WriteSetting(kSection, kGoodFolder, txtGoodFolder->text());
    WriteSetting(kSection, kBadFolder, txtBadFolder->text());
    RestoreFormOwner(this, m_previousOwner);
}

void dlgBuildSpamDatabase::done(int result)
{
    Unload();
    QDialog::done(result);
}

void dlgBuildSpamDatabase::reject()
{
    // Escape works as the Cancel button: while a build runs it asks first.
    if (m_building)
        CancelButton_Click();
    else
        QDialog::reject();
}

void dlgBuildSpamDatabase::closeEvent(QCloseEvent* event)
{
    // The close box cancels a running build; the window closes once the build has ended, so the
    // build never outlives it.
    if (m_building) {
        m_cancel = true;
        m_closeAfterBuild = true;
        event->ignore();
        return;
    }
    QDialog::closeEvent(event);
}

void dlgBuildSpamDatabase::PickFolder(QLineEdit* box)
{
    // The window steps aside while the client's folder picker is shown, then comes back.
    const bool shown = isVisible();
    if (shown) {
        m_pickEndedRun = true;
        hide();
    }
    {
        Err::Attempt attempt;
        const Outlook::NameSpacePtr mapi = gOutlook ? gOutlook->GetNamespace(QStringLiteral("MAPI")) : nullptr;
        const Outlook::MAPIFolderPtr picked = mapi ? mapi->PickFolder() : nullptr;
        if (picked)
            box->setText(picked->FolderPath());
    }
    // A picker cancelled by the client's stop ends the window too: shown again, it would hold
    // the client that is quitting.
    if (Win::DialogsCancelledForStop()) {
        done(QDialog::Rejected);
        return;
    }
    if (shown)
        show();
}

void dlgBuildSpamDatabase::CancelButton_Click()
{
    if (!m_building) {
        done(QDialog::Rejected);
        return;
    }
    if (MsgBox(QStringLiteral("Are you sure?"), vbYesNo | vbQuestion, QStringLiteral("Cancel database build")) == vbYes)
        m_cancel = true;
}

void dlgBuildSpamDatabase::OKButton_Click()
{
    if (OKButton->text() == QLatin1String("Close")) {
        done(QDialog::Accepted);
        return;
    }
    Build();
    if (m_closeAfterBuild)
        done(QDialog::Rejected);
}

void dlgBuildSpamDatabase::EnableBuildControls(bool enabled)
{
    for (QWidget* w : std::initializer_list<QWidget*>{OKButton, chkIncludeSubfolders, chkClearDatabase,
                                                      chkBalanceGoodAndBad, cmdSelectGoodFolder, cmdSelectBadFolder,
                                                      txtGoodFolder, txtBadFolder})
        w->setEnabled(enabled);
    repaint();
}

Outlook::MAPIFolderPtr dlgBuildSpamDatabase::LookUp(const QString& text)
{
    if (!m_folderCache) {
        Err::Raise(Err::ObjectVariableNotSet, QStringLiteral("Object variable or With block variable not set"));
        return nullptr;
    }
    return m_folderCache->FindFolder(text);
}

void dlgBuildSpamDatabase::Build()
{
    EnableBuildControls(false);
    m_building = true;
    m_cancel = false;
    Err::Attempt attempt;

    // Both folders are looked up before anything changes: a failed look-up leaves the corpora as
    // they were and the window idle.
    const Outlook::MAPIFolderPtr goodFolder = LookUp(txtGoodFolder->text());
    const bool goodFailed = LogPendingError(QStringLiteral("Build Spam Database (hook good folder)"));
    const Outlook::MAPIFolderPtr badFolder = goodFailed ? nullptr : LookUp(txtBadFolder->text());
    if (goodFailed || LogPendingError(QStringLiteral("Build Spam Database (hook bad folder)")) || !m_filter) {
        m_building = false;
        EnableBuildControls(true);
        return;
    }

    // Each item's mark is written only after the save that holds its tokens, so that a build cut
    // short leaves no item marked whose training was lost.
    m_filter->HoldMarks(true);
    bool unsaved = false;
    if (chkClearDatabase->isChecked()) {
        m_filter->ClearData();
        unsaved = true;
    }
    const bool balance = chkBalanceGoodAndBad->isChecked();
    const bool subfolders = chkIncludeSubfolders->isChecked();
    const int32_t goodCount = ItemCount(goodFolder);
    const int32_t badCount = ItemCount(badFolder);
    Err::Clear();  // a count that could not be read counts 0
    int32_t cap = goodCount;
    if (balance)
        cap = subfolders ? badCount : std::min(goodCount, badCount);

    Side good{0, 0, txtEmailsGood, txtTokensGood};
    if (subfolders)
        TrainGoodFolder(goodFolder, cap, good);
    else
        TrainFolder(goodFolder, cap, true, good);
    // Each side that trained is saved at once, so the tables keep up with the items' marks.
    if (unsaved || good.processed > 0)
        m_filter->SaveTokenDatabase();

    if (!balance)
        cap = badCount;
    Side bad{0, 0, txtEmailsBad, txtTokensBad};
    if (!m_cancel)
        TrainFolder(badFolder, cap, false, bad);
    if (bad.processed > 0 || m_filter->HeldMarkCount() > 0)
        m_filter->SaveTokenDatabase();
    m_filter->HoldMarks(false);

    m_building = false;
    OKButton->setText(QStringLiteral("Close"));
    OKButton->setEnabled(true);
    OKButton->setFocus();
    CancelButton->setEnabled(false);
    LogPendingError(QStringLiteral("Build Spam Database"));
}

bool dlgBuildSpamDatabase::TrainItem(const Outlook::ItemPtr& item, bool good, Side& side)
{
    const int32_t tokens = good ? m_filter->AddGoodMessage(item) : m_filter->AddBadMessage(item);
    side.tokens += tokens;
    side.processed += 1;
    // A build is saved in slices: a kill loses one slice at most.
    if (side.processed % kItemsSavedTogether == 0)
        m_filter->SaveTokenDatabase();
    side.emails->setText(QString::number(side.processed));
    side.tokenBox->setText(QString::number(side.tokens));
    repaint();
    QCoreApplication::processEvents();
    return !Err::Failed();
}

void dlgBuildSpamDatabase::TrainFolder(const Outlook::MAPIFolderPtr& folder, int32_t cap, bool good, Side& side)
{
    const Outlook::ItemsPtr items = folder ? folder->Items() : nullptr;
    if (!items)
        return;
    const QString source = good ? QStringLiteral("Build Spam Database (Good)") : QStringLiteral("Build Spam Database (Bad)");
    // The collection is live: an item moved away meanwhile shifts the rest down and is not missed
    // twice; the count is read afresh for each position.
    for (int32_t i = 1; side.processed < cap && !m_cancel && i <= items->Count(); ++i) {
        const Outlook::ItemPtr item = items->Item(i);
        if (!item) {
            Err::Clear();
            continue;
        }
        if (!TrainItem(item, good, side)) {
            LogPendingError(source);
            break;
        }
    }
}

void dlgBuildSpamDatabase::TrainGoodFolder(const Outlook::MAPIFolderPtr& root, int32_t cap, Side& side)
{
    m_walk.clear();
    m_offered.clear();
    if (!root)
        return;
    while (side.processed < cap && !m_cancel) {
        const int32_t before = side.processed;
        TrainPass(root, cap, side);
        if (Err::Failed()) {
            LogPendingError(QStringLiteral("Build Spam Database (Good)"));
            return;
        }
        if (side.processed == before)
            return;  // a pass that trained nothing: every folder is done
    }
}

void dlgBuildSpamDatabase::TrainPass(const Outlook::MAPIFolderPtr& folder, int32_t cap, Side& side)
{
    if (side.processed >= cap || m_cancel || Err::Failed())
        return;
    if (const Outlook::ItemPtr item = NextUntrained(folder)) {
        if (!TrainItem(item, true, side))
            return;
    }
    const Outlook::FoldersPtr subfolders = folder->Folders();
    const int32_t count = subfolders ? subfolders->Count() : 0;
    for (int32_t i = 1; i <= count && side.processed < cap && !m_cancel; ++i) {
        const Outlook::MAPIFolderPtr sub = subfolders->Item(i);
        if (!sub) {
            Err::Clear();  // removed meanwhile
            continue;
        }
        TrainPass(sub, cap, side);
        if (Err::Failed())
            return;
    }
}

Outlook::ItemPtr dlgBuildSpamDatabase::NextUntrained(const Outlook::MAPIFolderPtr& folder)
{
    FolderWalk& walk = m_walk[folder->EntryID()];
    while (!walk.exhausted) {
        if (!walk.view) {
            // The folder's items not yet trained at the current good corpus version; all of them
            // when that view cannot be made.
            const Outlook::ItemsPtr items = folder->Items();
            {
                Err::Attempt viewAttempt;
                walk.view = items ? items->Restrict(QStringLiteral("[") + clsSpamFilter::kGoodMark + QStringLiteral("]<>")
                                                    + QString::number(m_filter->GoodCorpusVersion()))
                                  : nullptr;
            }
            if (!walk.view)
                walk.view = items;
            walk.position = walk.view ? walk.view->Count() : 0;
        }
        for (; walk.position >= 1; --walk.position) {
            const Outlook::ItemPtr item = walk.view->Item(walk.position);
            if (!item) {
                Err::Clear();
                continue;
            }
            if (m_offered.contains(item->EntryID()))
                continue;
            m_offered.insert(item->EntryID());
            --walk.position;
            return item;
        }
        // The view ran out: make it once more for mail that arrived meanwhile, then give up.
        if (walk.remade) {
            walk.exhausted = true;
        } else {
            walk.remade = true;
            walk.view.reset();
        }
    }
    return nullptr;
}
