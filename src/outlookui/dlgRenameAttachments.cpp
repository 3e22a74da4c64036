/*
 * Shows the attachments of one Outlook item and gives a chosen one a new name by saving it to a
 * temporary file, adding that file to the item under the new name and deleting the old attachment.
 * RenameAttachments sets the item, fills the list and runs the window modally; choosing a row
 * copies its name to the read-only box, and the Change button follows the two name boxes. A change
 * goes through RenameAttachment, which returns an empty text on success or the reason for failure,
 * and the list is then read afresh. List rows must stay in the order of the item's attachments,
 * because row number plus one is the attachment's index.
 */
#include "outlookui/dlgRenameAttachments.h"

#include <QDir>
#include <QFile>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTemporaryDir>

#include "core/clsLogFile.h"
#include "core/modAPI.h"
#include "core/modWindowHelpers.h"
#include "core/modGlobals.h"
#include "platform/err/Err.h"
#include "platform/outlook/Item.h"
#include "platform/win/Modal.h"
#include "platform/win/modTwips.h"

#include <unistd.h>

namespace {

// Returns the widget with its own type, so creating, naming and placing fit in one assignment. The
// place is relative to the parent: controls inside Frame1 are given in the frame's coordinates.
template <class Widget>
Widget* Named(Widget* widget, const char* name, const QRect& place)
{
    widget->setObjectName(QLatin1String(name));
    widget->setGeometry(place);
    return widget;
}

// The name of the temporary file that carries an attachment to its new name: the name itself, or,
// when the folder's file system cannot hold a file name that long, the name cut at a character
// so that it fits, its extension kept. The attachment's display name stays the whole name. Room
// is left for the suffix a writer adds to the temporary file it writes first.
QString TemporaryFileName(const QString& folder, const QString& name)
{
    constexpr long kWriterSuffix = 16;
    // The limit is in bytes, so names are measured in their encoded form, not in characters.
    // pathconf gives -1 for no limit or an error, and 255 is used then; less the 16 for the
    // suffix, that leaves 239.
    const long limit = pathconf(QFile::encodeName(folder).constData(), _PC_NAME_MAX);
    const qsizetype bytes = (limit > 0 ? limit : 255) - kWriterSuffix;
    if (QFile::encodeName(name).size() <= bytes)
        return name;
    // A dot in first place starts no extension, so ".profile" is all stem; "a.tar.gz" keeps ".gz".
    const qsizetype dot = name.lastIndexOf(u'.');
    QString extension = dot > 0 ? name.mid(dot) : QString();
    // An extension longer than half the room (over 119 of 239 bytes) is treated as part of the
    // stem, so it can be cut as well.
    if (QFile::encodeName(extension).size() > bytes / 2)
        extension.clear();
    QString stem = name.left(name.size() - extension.size());
    // Drops one character at a time, and both halves of a surrogate pair together, so no broken
    // character is left. With 239 bytes, 300 letters "a" plus ".pdf" end as 235 letters plus
    // ".pdf".
    while (!stem.isEmpty() && QFile::encodeName(stem + extension).size() > bytes)
        stem.chop(stem.size() >= 2 && stem.back().isLowSurrogate() ? 2 : 1);
    return stem + extension;
}

}  // namespace

dlgRenameAttachments::dlgRenameAttachments(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("dlgRenameAttachments"));
    setWindowTitle(QStringLiteral("Rename Attachments"));
    setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
    setFixedSize(Twips(6030), Twips(4680));
    ApplyFormFont(this);

    lstAttachments = Named(new QListWidget(this), "lstAttachments", TwipsRect(788, 120, 4455, 2790));
    lstAttachments->setSelectionMode(QAbstractItemView::SingleSelection);
    Frame1 = Named(new QGroupBox(QStringLiteral("Rename"), this), "Frame1", TwipsRect(120, 3000, 5775, 1095));
    Label1 = Named(new QLabel(QStringLiteral("Current name:"), Frame1), "Label1", TwipsRect(120, 285, 1095, 375));
    Label1->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    txtCurrentName = Named(new QLineEdit(Frame1), "txtCurrentName", TwipsRect(1200, 240, 4455, 285));
    txtCurrentName->setReadOnly(true);
    txtCurrentName->setStyleSheet(QStringLiteral("QLineEdit { background: palette(button); }"));
    Label2 = Named(new QLabel(QStringLiteral("New name:"), Frame1), "Label2", TwipsRect(120, 645, 1095, 375));
    Label2->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    txtNewName = Named(new QLineEdit(Frame1), "txtNewName", TwipsRect(1200, 600, 3615, 285));
    cmdChange = Named(new QPushButton(QStringLiteral("&Change"), Frame1), "cmdChange", TwipsRect(4800, 600, 855, 290));
    OKButton = Named(new QPushButton(QStringLiteral("Cl&ose"), this), "OKButton", TwipsRect(2400, 4200, 1215, 375));
    // QDialog lets Enter press an auto-default button; with this off on both, Enter in the name
    // field neither renames nor closes.
    cmdChange->setAutoDefault(false);
    OKButton->setAutoDefault(false);
    setTabOrder(txtNewName, lstAttachments);
    setTabOrder(lstAttachments, txtCurrentName);
    setTabOrder(txtCurrentName, cmdChange);
    setTabOrder(cmdChange, OKButton);

    connect(lstAttachments, &QListWidget::itemClicked, this, &dlgRenameAttachments::lstAttachments_Click);
    // itemClicked also reports a click on the row that is already current, while currentRowChanged
    // covers the keyboard. A click on a new row runs the handler twice, and the second run finds
    // the name unchanged.
    connect(lstAttachments, &QListWidget::currentRowChanged, this, &dlgRenameAttachments::lstAttachments_Click);
    connect(txtNewName, &QLineEdit::textChanged, this, &dlgRenameAttachments::txtNewName_Change);
    connect(cmdChange, &QPushButton::clicked, this, &dlgRenameAttachments::cmdChange_Click);
    connect(OKButton, &QPushButton::clicked, this, &QDialog::accept);
}

void dlgRenameAttachments::showEvent(QShowEvent* event)
{
    // The owner returned here is held until hideEvent puts it back, so each show is matched by one
    // restore.
    m_previousOwner = SetFormOwnerToOutlook(this);
    QDialog::showEvent(event);
}

void dlgRenameAttachments::hideEvent(QHideEvent* event)
{
    RestoreFormOwner(this, m_previousOwner);
    m_previousOwner = nullptr;
    QDialog::hideEvent(event);
}

void dlgRenameAttachments::RenameAttachments(const Outlook::ItemPtr& Item)
{
    m_item = Item;
    // Emptied first because lstAttachments_Click compares against the shown name: a name left from
    // an earlier item could pass for the new one and keep old typing in the box.
    txtCurrentName->clear();
    txtNewName->clear();
    FillList();
    Win::RunModal(*this);
}

void dlgRenameAttachments::FillList()
{
    Err::Attempt guard;  // an item that cannot be read lists nothing
    // No current row is -1, which becomes 0, so a first filling selects the first attachment.
    const int remembered = qMax(lstAttachments->currentRow(), 0);
    // Clearing and adding could otherwise fire currentRowChanged and run the handler on a
    // half-filled list.
    lstAttachments->blockSignals(true);
    lstAttachments->clear();
    Outlook::AttachmentsPtr attachments = m_item ? m_item->Attachments() : nullptr;
    const int32_t count = attachments ? attachments->Count() : 0;
    // Attachments count from 1. One that comes back null still gets an empty row, so the rows
    // after it keep matching their indexes.
    for (int32_t i = 1; i <= count; ++i) {
        Outlook::AttachmentPtr a = attachments->Item(i);
        lstAttachments->addItem(a ? a->DisplayName() : QString());
    }
    lstAttachments->blockSignals(false);
    if (remembered < lstAttachments->count()) {
        lstAttachments->setCurrentRow(remembered);
        // Called directly because setCurrentRow emits nothing when the row is already current. The
        // row is remembered by number, so after a rename it may show another attachment.
        lstAttachments_Click();
    } else {
        // Reached when the list is empty or shorter than the remembered row; the empty current
        // name then disables Change.
        lstAttachments->setCurrentRow(-1);
        txtCurrentName->clear();
        UpdateChangeButton();
    }
}

void dlgRenameAttachments::lstAttachments_Click()
{
    const int row = lstAttachments->currentRow();
    if (row >= 0 && m_item) {
        Err::Attempt guard;
        Outlook::AttachmentPtr a = m_item->Attachments()->Item(row + 1);
        const QString name = a ? a->DisplayName() : QString();
        // The typed name is dropped only when another name comes up, so clicking the same row
        // again keeps it.
        if (name != txtCurrentName->text()) {
            txtCurrentName->setText(name);
            txtNewName->clear();
        }
    }
    UpdateChangeButton();
    txtNewName->setFocus();
}

void dlgRenameAttachments::txtNewName_Change() { UpdateChangeButton(); }

void dlgRenameAttachments::UpdateChangeButton()
{
    const QString current = txtCurrentName->text();
    const QString wanted = txtNewName->text();
    // The comparison is case-sensitive, so "a.txt" to "A.txt" counts as a change. A name of spaces
    // alone enables the button too, and NameProblem refuses it later.
    cmdChange->setEnabled(!current.isEmpty() && !wanted.isEmpty() && current != wanted);
}

// Returns an empty text for a usable name, otherwise a phrase without a full stop that fits into
// the message of cmdChange_Click. The name becomes part of a path in the temporary folder, so it
// must not lead out of it.
QString dlgRenameAttachments::NameProblem(const QString& name)
{
    if (name.trimmed().isEmpty())
        return QStringLiteral("the name is blank");
    if (name.contains(u'/') || name.contains(u'\\'))
        return QStringLiteral("the name holds a folder separator (\"/\" or \"\\\")");
    if (name == QLatin1String(".") || name == QLatin1String(".."))
        return QStringLiteral("\"%1\" names a folder, not a file").arg(name);
    for (const QChar c : name)
        if (c.category() == QChar::Other_Control)
            return QStringLiteral("the name holds a control character");
    return {};
}

void dlgRenameAttachments::cmdChange_Click()
{
    const int row = lstAttachments->currentRow();
    if (txtCurrentName->text().isEmpty() || txtNewName->text().isEmpty() || row < 0)
        return;
    QString problem = RenameAttachment(row + 1, txtNewName->text());
    // The message adds its own full stop, so those ending an error description are removed first.
    while (problem.endsWith(u'.'))
        problem.chop(1);
    if (!problem.isEmpty())
        MsgBox(QStringLiteral("Couldn't rename attachment: %1.").arg(problem), vbOKOnly | vbExclamation,
               QStringLiteral("Error"));
    // Refilled after a failure as well, so the list shows what the item now holds.
    FillList();
}

QString dlgRenameAttachments::RenameAttachment(int index, const QString& newName)
{
    Err::Attempt guard;
    if (const QString problem = NameProblem(newName); !problem.isEmpty())
        return problem;
    // A folder of our own, readable by this user only, made for this one rename.
    QTemporaryDir folder(QDir(QDir::tempPath()).filePath(QStringLiteral("OstrelRename-XXXXXX")));
    if (!folder.isValid())
        return QStringLiteral("no temporary folder could be made");
    const QString path = QDir(folder.path()).filePath(TemporaryFileName(folder.path(), newName));
    Outlook::AttachmentsPtr attachments = m_item->Attachments();
    Outlook::AttachmentPtr old = attachments ? attachments->Item(index) : nullptr;
    if (old)
        old->SaveAsFile(path);
    // Nothing on the item has been changed yet, so leaving here keeps the old attachment.
    // QTemporaryDir removes the folder when it goes out of scope.
    if (!old || guard.Failed())
        return guard.Failed() ? guard.Current().description : QStringLiteral("the attachment is gone");
    m_item->Save();
    Outlook::AttachmentPtr added;
    if (!guard.Failed())
        added = attachments->Add(path, Outlook::olByValue, attachments->Count(), newName);
    // The old attachment is deleted only once the new one has been added without error, so a
    // failure before this point does not cost the user the attachment. The second save stores the
    // addition and the deletion together.
    if (added && !guard.Failed()) {
        old->Delete();
        m_item->Save();
    }
    // Taken before the clean-up, so the result tells of the rename alone.
    const QString problem = guard.Failed() ? guard.Current().description : QString();
    // The file and its folder go whatever happened; a clean-up that fails is only noted.
    if (!folder.remove() && gLog)
        gLog->AddLog(QStringLiteral("RenameAttachments: the temporary folder could not be removed: ") + folder.path(), 1);
    return problem;
}
