/*
 * Runs a modal picker over the mail templates in the auto-reply folder and hands back the chosen
 * identifier as text. GetAutoReplyTemplate drives it: it loads the list, binding the folder's item
 * collection on the way, preselects the caller's template, runs the window once or more, then lets
 * the collection go. Folder events lead to LoadList, which rebuilds the list widget and m_ids
 * together, so that row n of one matches entry n of the other. The button handlers reach the
 * templates through gAutoReply, while m_showAgain and m_madeID carry the outcome of New into the
 * next showing.
 */
#include "outlookui/dlgAddAutoreply.h"

#include <QLabel>
#include <QListWidget>
#include <QPushButton>

#include "controls/dlgGetInput.h"
#include "core/ErrorTrap.h"
#include "core/modWindowHelpers.h"
#include "core/modRuleRecords.h"
#include "outlookui/classAutoReply.h"
#include "outlookui/modOutlookUIGlobals.h"
#include "platform/err/Err.h"
#include "platform/outlook/Item.h"
#include "platform/outlook/Items.h"
#include "platform/outlook/MAPIFolder.h"
#include "platform/win/Modal.h"
#include "platform/win/TickCount.h"
#include "platform/win/modTwips.h"

namespace {

QPushButton* Button(const char* name, const QString& caption, const QRect& place, QWidget* parent)
{
    auto* b = new QPushButton(caption, parent);
    b->setObjectName(QLatin1String(name));
    b->setGeometry(place);
    // Push buttons in a QDialog are auto-default unless told otherwise, and Enter pressed in the
    // list would then trigger one of them.
    b->setAutoDefault(false);
    return b;
}

}  // namespace

dlgAddAutoreply::dlgAddAutoreply(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("dlgAddAutoreply"));
    setWindowTitle(QStringLiteral("Choose Autoreply Template"));
    setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
    setFixedSize(Twips(5880), Twips(3270));
    ApplyFormFont(this);

    lstTemplates = new QListWidget(this);
    lstTemplates->setObjectName(QStringLiteral("lstTemplates"));
    lstTemplates->setGeometry(TwipsRect(120, 360, 4335, 2790));
    lstTemplates->setSelectionMode(QAbstractItemView::SingleSelection);
    Label1 = new QLabel(QStringLiteral("Available Templates:"), this);
    Label1->setObjectName(QStringLiteral("Label1"));
    Label1->setGeometry(TwipsRect(120, 120, 3135, 255));
    cmdNew = Button("cmdNew", QStringLiteral("&New..."), TwipsRect(4560, 360, 1215, 375), this);
    cmdEdit = Button("cmdEdit", QStringLiteral("&Edit..."), TwipsRect(4560, 840, 1215, 375), this);
    cmdDelete = Button("cmdDelete", QStringLiteral("&Delete..."), TwipsRect(4560, 1320, 1215, 375), this);
    cmdOK = Button("cmdOK", QStringLiteral("&Select"), TwipsRect(4560, 2280, 1215, 375), this);
    cmdCancel = Button("cmdCancel", QStringLiteral("&Cancel"), TwipsRect(4560, 2760, 1215, 375), this);
    // Qt builds the tab chain pair by pair, so the calls must run from the first control to the
    // last.
    setTabOrder(lstTemplates, cmdNew);
    setTabOrder(cmdNew, cmdEdit);
    setTabOrder(cmdEdit, cmdDelete);
    setTabOrder(cmdDelete, cmdOK);
    setTabOrder(cmdOK, cmdCancel);

    // Bound to the selection rather than to a mouse click, so moving through the list with the
    // keyboard updates the Select button too.
    connect(lstTemplates, &QListWidget::itemSelectionChanged, this, &dlgAddAutoreply::lstTemplates_Click);
    connect(cmdNew, &QPushButton::clicked, this, &dlgAddAutoreply::cmdNew_Click);
    connect(cmdEdit, &QPushButton::clicked, this, &dlgAddAutoreply::cmdEdit_Click);
    connect(cmdDelete, &QPushButton::clicked, this, &dlgAddAutoreply::cmdDelete_Click);
    connect(cmdOK, &QPushButton::clicked, this, &dlgAddAutoreply::cmdOK_Click);
    connect(cmdCancel, &QPushButton::clicked, this, &QDialog::reject);
}

dlgAddAutoreply::~dlgAddAutoreply() = default;

// LoadList calls this at the start of each load; m_loaded makes the later calls return at once, so
// the folder's signals are connected once per run of the picker.
void dlgAddAutoreply::Form_Load()
{
    if (m_loaded)
        return;
    // Set before the folder is looked up: a lookup that fails is not repeated until
    // GetAutoReplyTemplate clears the flag at its end.
    m_loaded = true;
    Err::Attempt guard;
    if (gAutoReply)
        m_folder = gAutoReply->TemplateFolder();
    // The error stays pending for LogPendingError below; the picker still opens, with an empty
    // list and Select disabled.
    if (!m_folder)
        Err::Raise(Outlook::Error::ObjectNotFound, QStringLiteral("There is no template folder"));
    else
        TemplateFolderItems = m_folder->Items();
    if (TemplateFolderItems) {
        connect(TemplateFolderItems.get(), &Outlook::Items::ItemAdd, this, &dlgAddAutoreply::TemplateFolderItems_ItemAdd);
        connect(TemplateFolderItems.get(), &Outlook::Items::ItemChange, this, &dlgAddAutoreply::TemplateFolderItems_ItemChange);
        connect(TemplateFolderItems.get(), &Outlook::Items::ItemRemove, this, &dlgAddAutoreply::TemplateFolderItems_ItemRemove);
    }
    LogPendingError(QStringLiteral("AddAutoReply:Load"));
}

// A folder event that arrives during a fill comes back into this method, where it sets a flag and
// returns. The outer call then fills again. For example, two templates without identifiers get
// them in the first pass, and the changes this causes ask for a second pass, which finds both
// identified, saves nothing and ends the loop.
void dlgAddAutoreply::LoadList()
{
    Form_Load();
    // Saving an identifier below changes an item of the folder: that reload follows this one.
    if (m_loading) {
        m_reloadPending = true;
        return;
    }
    m_loading = true;
    do {
        // Cleared before the fill, not after it, or a request made during the fill would be lost.
        m_reloadPending = false;
        FillList();
    } while (m_reloadPending);
    m_loading = false;
}

void dlgAddAutoreply::FillList()
{
    Err::Attempt guard;
    // Read before the list is cleared, because SelectedID needs the old rows and m_ids. A template
    // just made by New takes precedence over the present selection.
    const int32_t remembered = m_madeID != 0 ? m_madeID : SelectedID();
    // Clearing and selecting would otherwise run lstTemplates_Click in the middle of the fill; the
    // Select button is set once at the end instead.
    lstTemplates->blockSignals(true);
    lstTemplates->clear();
    m_ids.clear();
    const int32_t count = TemplateFolderItems ? TemplateFolderItems->Count() : 0;
    // Outlook collections count from 1, so the last item has the index Count.
    for (int32_t i = 1; i <= count; ++i) {
        Err::Attempt one;  // an item that cannot be read is left out
        Outlook::ItemPtr item = TemplateFolderItems->Item(i);
        if (!item || item->TypeName() != QLatin1String("MailItem"))
            continue;
        const QString name = QLatin1String(classAutoReply::kTemplateProperty);
        Outlook::UserPropertyPtr p = item->UserProperties()->Find(name);
        if (!p) {
            // A template made before identifiers existed gets one now.
            p = item->UserProperties()->Add(name, Outlook::olText);
            // Without gAutoReply the tick count serves as identifier. The mask drops the sign bit
            // to keep it from being negative: 0x80000005 becomes 5.
            if (p)
                p->SetValue(QString::number(gAutoReply ? gAutoReply->NewTemplateID() : int32_t(Win::GetTickCount() & 0x7FFFFFFF)));
            item->Save();
        }
        if (!p || one.Failed())
            continue;
        // Text that is no number gives 0. Such a template is still listed, but SelectedID then
        // returns 0, so Edit and Delete ignore it and Select answers with empty text.
        const int32_t id = p->Value().toString().toInt();
        lstTemplates->addItem(item->Subject());
        // Must stay paired with the addItem above: SelectedID uses a row number as index into
        // m_ids.
        m_ids.append(id);
        if (id != 0 && id == remembered) {
            lstTemplates->setCurrentRow(lstTemplates->count() - 1);
            if (id == m_madeID)
                m_madeID = 0;
        }
    }
    lstTemplates->blockSignals(false);
    // A non-empty list is enough here, even with nothing selected: Select then answers with empty
    // text.
    cmdOK->setEnabled(lstTemplates->count() > 0);
}

int32_t dlgAddAutoreply::SelectedID() const
{
    // Asks for the selection and not the current row, since a list can have a current row that is
    // not selected.
    const QList<QListWidgetItem*> selected = lstTemplates->selectedItems();
    if (selected.isEmpty())
        return 0;
    const int row = lstTemplates->row(selected.first());
    return row >= 0 && row < m_ids.size() ? m_ids[row] : 0;
}

QString dlgAddAutoreply::GetAutoReplyTemplate(QString& CurrentTemplate)
{
    Err::Attempt guard;
    LoadList();
    if (!CurrentTemplate.isEmpty()) {
        bool ok = false;
        const int32_t wanted = CurrentTemplate.trimmed().toInt(&ok);
        // Text such as "abc" is logged as an error and selects nothing, but the window still
        // opens. " 43 " is trimmed and read as 43.
        if (!ok)
            Err::Raise(Err::TypeMismatch, QStringLiteral("Type mismatch: \"%1\" is no template identifier").arg(CurrentTemplate));
        const int index = ok ? m_ids.indexOf(wanted) : -1;
        if (index >= 0)
            lstTemplates->setCurrentRow(index);
    } else {
        CurrentTemplate = kUnsetValue;
    }
    LogPendingError(QStringLiteral("GetAutoReplyTemplate"));

    // The window is shown again after New; any end but Select (or New) is a cancel, whether by
    // Cancel, Edit, Escape, the close box or from outside.
    bool accepted = false;
    m_showAgain = true;
    while (m_showAgain) {
        // Cleared before each showing, so that a further round happens only if cmdNew_Click sets
        // it again while the window is up.
        m_showAgain = false;
        accepted = Win::RunModal(*this) == QDialog::Accepted;
        if (!accepted)
            break;
    }
    QString result;
    if (!accepted) {
        result = kCancelValue;
    } else {
        const int32_t id = SelectedID();
        result = id != 0 ? QString::number(id) : QString();
    }
    // The window unloads: it no longer follows the folder.
    if (TemplateFolderItems)
        TemplateFolderItems->disconnect(this);
    TemplateFolderItems.reset();
    m_loaded = false;
    return result;
}

void dlgAddAutoreply::HideWindow(int result)
{
    // A window that is no longer showing keeps the result it ended with.
    if (isVisible())
        done(result);
}

void dlgAddAutoreply::SelectMadeTemplate()
{
    // Zero must not be looked up: m_ids can hold zeros for templates whose identifier could not be
    // read.
    const int row = m_madeID != 0 ? static_cast<int>(m_ids.indexOf(m_madeID)) : -1;
    if (row < 0)
        return;
    // Signals are not blocked here, so a change of selection also runs lstTemplates_Click and
    // enables Select.
    lstTemplates->setCurrentRow(row);
    m_madeID = 0;
}

void dlgAddAutoreply::TemplateFolderItems_ItemAdd(Outlook::ItemPtr) { LoadList(); }
void dlgAddAutoreply::TemplateFolderItems_ItemChange(Outlook::ItemPtr) { LoadList(); }
void dlgAddAutoreply::TemplateFolderItems_ItemRemove() { LoadList(); }

void dlgAddAutoreply::lstTemplates_Click() { cmdOK->setEnabled(!lstTemplates->selectedItems().isEmpty()); }

void dlgAddAutoreply::cmdNew_Click()
{
    const QString title = dlgGetInput().GetInput(QStringLiteral("Enter title/subject for template"));
    if (title == kCancelValue)
        return;
    Err::Attempt guard;
    Outlook::ItemPtr made = gAutoReply ? gAutoReply->CreateTemplate() : nullptr;
    // Set before the window ends, and ended as Accepted, because the loop in GetAutoReplyTemplate
    // leaves on anything else. This handler runs inside that modal showing, so the steps below
    // finish before the window is shown again.
    m_showAgain = true;
    HideWindow(QDialog::Accepted);
    if (made) {
        // Taken before the item is saved: a folder event raised by the save can then already
        // select the new entry in FillList.
        if (Outlook::UserPropertyPtr p = made->UserProperties()->Find(QLatin1String(classAutoReply::kTemplateProperty)))
            m_madeID = p->Value().toString().toInt();
        made->SetSubject(title);
        made->Close(Outlook::olSave);
        SelectMadeTemplate();
    } else {
        Err::Raise(Outlook::Error::ObjectNotFound, QStringLiteral("The template could not be made"));
    }
    LogPendingError(QStringLiteral("CreateAutoreplyTemplate"));
}

void dlgAddAutoreply::cmdEdit_Click()
{
    const int32_t id = SelectedID();
    if (id == 0)
        return;
    // The identifier was read above, while the window was still up; ending it as Rejected also
    // leaves the loop in GetAutoReplyTemplate.
    HideWindow(QDialog::Rejected);  // the picker answers as cancelled while the user edits
    Err::Attempt guard;  // a template that went away opens nothing
    if (Outlook::ItemPtr item = gAutoReply ? gAutoReply->Template(id) : nullptr)
        item->Display();
}

void dlgAddAutoreply::cmdDelete_Click()
{
    const int32_t id = SelectedID();
    if (id == 0 || !gAutoReply)
        return;
    const QString prompt = QStringLiteral("Delete template:\r\n") + gAutoReply->TemplateDescription(id);
    // The list is not touched here. The entry goes when the folder reports the removal and
    // LoadList fills the list again, with the picker still open.
    if (MsgBox(prompt, vbYesNo | vbQuestion, QStringLiteral("Are you sure?")) != vbNo)
        gAutoReply->DeleteTemplate(id);
}

void dlgAddAutoreply::cmdOK_Click() { HideWindow(QDialog::Accepted); }
