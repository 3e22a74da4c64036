/*
 * Lets the user pick a folder in a modal dialog and hands back its path. FindFolder drives a run:
 * it loads the trees, selects the start folder or searches for the text given, runs the dialog,
 * reads the path and unloads. The full tree alone holds the answer: a folder chosen among the
 * matches is first selected there, and that selection enables OK and New Folder. An object serves
 * one run, because its loaded and unloaded marks are never set back.
 */
#include "controls/dlgFindFolder.h"

#include <QGroupBox>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QStyleOptionButton>

#include "controls/OutlookFolderView.h"
#include "core/CoreHooks.h"
#include "core/ErrorTrap.h"
#include "core/Hooks.h"
#include "core/modGlobals.h"
#include "core/modOptions.h"
#include "platform/err/Err.h"
#include "platform/outlook/Application.h"
#include "platform/outlook/MAPIFolder.h"
#include "platform/win/Modal.h"
#include "platform/win/Win32Gdi.h"
#include "platform/win/modTwips.h"
#include "store/clsFolderCache.h"

namespace {

// Auto-default is turned off because Qt would otherwise make a focused button the dialog's
// default, and Return is meant for OK.
QPushButton* MakeButton(const QString& caption, const char* name, const QRect& geometry, QWidget* parent)
{
    auto* button = new QPushButton(caption, parent);
    button->setObjectName(QString::fromLatin1(name));
    button->setGeometry(geometry);
    button->setAutoDefault(false);
    return button;
}

}  // namespace

// ---- WrappingCheckBox ----

void WrappingCheckBox::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    QStyleOptionButton option;
    initStyleOption(&option);
    const QRect indicator = style()->subElementRect(QStyle::SE_CheckBoxIndicator, &option, this);
    // The style's own vertical position is replaced so that the indicator sits in the middle of a
    // caption of two lines: in a box 33 pixels high, an indicator of 13 starts at (33 - 13) / 2 =
    // 10.
    option.rect = QRect(indicator.x(), (height() - indicator.height()) / 2, indicator.width(), indicator.height());
    style()->drawPrimitive(QStyle::PE_IndicatorCheckBox, &option, &painter, this);
    // right() is the indicator's last pixel column, so adding 5 leaves a gap of 4 pixels.
    const int textLeft = indicator.right() + 5;
    const QRect textRect(textLeft, 0, width() - textLeft, height());
    painter.setPen(palette().color(isEnabled() ? QPalette::Active : QPalette::Disabled, QPalette::WindowText));
    painter.drawText(textRect, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextWordWrap, text());
    if (hasFocus()) {
        QStyleOptionFocusRect focus;
        focus.initFrom(this);
        // Framed from the same rectangle and flags as the caption, so the focus frame encloses the
        // wrapped lines and not the whole widget.
        focus.rect = painter.boundingRect(textRect, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextWordWrap, text());
        style()->drawPrimitive(QStyle::PE_FrameFocusRect, &focus, &painter, this);
    }
}

// The whole widget takes the click. The area a check box uses by default follows the style's own
// layout of the caption, not the wrapped text painted here.
bool WrappingCheckBox::hitButton(const QPoint& pos) const
{
    return rect().contains(pos);
}

// ---- dlgFindFolder ----

dlgFindFolder::dlgFindFolder(clsFolderCache* folders, QWidget* parent) : QDialog(parent), m_folders(folders)
{
    setObjectName(QStringLiteral("dlgFindFolder"));
    setWindowTitle(QStringLiteral("Select Folder"));
    setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
    // Sizes and positions are given in twips, 15 to a pixel: 6015 by 4335 is 401 by 289 pixels.
    setFixedSize(Twips(6015), Twips(4335));

    Frame1 = new QGroupBox(QStringLiteral("Search"), this);
    Frame1->setObjectName(QStringLiteral("Frame1"));
    Frame1->setGeometry(TwipsRect(120, 120, 5775, 1695));
    txtSearch = new QLineEdit(Frame1);
    txtSearch->setObjectName(QStringLiteral("txtSearch"));
    txtSearch->setGeometry(TwipsRect(120, 240, 5535, 285));
    txtSearch->setToolTip(QStringLiteral("Enter search words and matching folders will be displayed below"));
    // A child of Frame1, so its position counts from the frame's corner and not from the dialog's.
    OutlookFolderView2 = new OutlookFolderView(Frame1);
    OutlookFolderView2->setObjectName(QStringLiteral("OutlookFolderView2"));
    OutlookFolderView2->setGeometry(TwipsRect(120, 480, 5535, 1095));
    OutlookFolderView2->setToolTip(
        QStringLiteral("List of matching folders - select one to show it in the full folder view below"));
    OutlookFolderView1 = new OutlookFolderView(this);
    OutlookFolderView1->setObjectName(QStringLiteral("OutlookFolderView1"));
    OutlookFolderView1->setGeometry(TwipsRect(120, 1920, 4455, 2295));
    OKButton = MakeButton(QStringLiteral("OK"), "OKButton", TwipsRect(4680, 1920, 1215, 375), this);
    CancelButton = MakeButton(QStringLiteral("Cancel"), "CancelButton", TwipsRect(4680, 2400, 1215, 375), this);
    cmdNewFolder = MakeButton(QStringLiteral("New Folder"), "cmdNewFolder", TwipsRect(4680, 3240, 1215, 375), this);
    chkAllMailboxes = new WrappingCheckBox(QStringLiteral("Show all mailboxes"), this);
    chkAllMailboxes->setObjectName(QStringLiteral("chkAllMailboxes"));
    chkAllMailboxes->setGeometry(TwipsRect(4680, 3720, 1215, 495));

    // The trees take the focus for their controls; the tab order is the form's.
    for (OutlookFolderView* view : {OutlookFolderView1, OutlookFolderView2}) {
        // A view without a tree, or whose tree handle leads to no widget, simply gets no proxy.
        if (QWidget* tree = view->Tree() ? Win::WidgetFromHandle(view->Tree()->hWnd()) : nullptr) {
            view->setFocusProxy(tree);
            view->setFocusPolicy(Qt::StrongFocus);
        }
    }
    // Each entry is chained to the one before it. This runs after the focus proxies are set,
    // because setTabOrder takes a widget's proxy into account.
    QWidget* order[] = {txtSearch,          OKButton,        CancelButton, OutlookFolderView1,
                        OutlookFolderView2, chkAllMailboxes, cmdNewFolder};
    for (size_t i = 1; i < std::size(order); ++i)
        QWidget::setTabOrder(order[i - 1], order[i]);

    connect(OKButton, &QPushButton::clicked, this, &dlgFindFolder::OKButton_Click);
    connect(CancelButton, &QPushButton::clicked, this, &dlgFindFolder::CancelButton_Click);
    connect(cmdNewFolder, &QPushButton::clicked, this, &dlgFindFolder::cmdNewFolder_Click);
    connect(chkAllMailboxes, &QCheckBox::toggled, this, &dlgFindFolder::chkAllMailboxes_Click);
    // textChanged also fires when the program sets the text, so the setText in FindFolder starts a
    // search just as typing does.
    connect(txtSearch, &QLineEdit::textChanged, this, &dlgFindFolder::txtSearch_Change);
    connect(txtSearch, &QLineEdit::returnPressed, this, &dlgFindFolder::txtSearch_Return);
    // Return presses OK, once a folder is selected.
    OKButton->setDefault(true);
    connect(OutlookFolderView1, &OutlookFolderView::FolderSelected, this,
            &dlgFindFolder::OutlookFolderView1_FolderSelected);
    connect(OutlookFolderView1, &OutlookFolderView::DblClick, this, &dlgFindFolder::OutlookFolderView1_DblClick);
    connect(OutlookFolderView2, &OutlookFolderView::FolderSelected, this,
            &dlgFindFolder::OutlookFolderView2_FolderSelected);
    connect(OutlookFolderView2, &OutlookFolderView::DblClick, this, &dlgFindFolder::OutlookFolderView2_DblClick);
}

// Does nothing after a completed FindFolder, which has unloaded already.
dlgFindFolder::~dlgFindFolder()
{
    Unload();
}

// Runs once for each object. The cache is rebuilt from the client before the full tree is built
// from it, so the tree shows the folders as they are now.
void dlgFindFolder::Load()
{
    if (m_loaded)
        return;
    m_loaded = true;
    Err::Attempt attempt;
    const bool allMailboxes = ReadOption(hooks<CoreHooks>(), kOptionFindFolderUseAllMailboxes);
    Win::SetMousePointer(this, 11);
    if (m_folders && gOutlook)
        m_folders->BuildFolderCache(gOutlook->GetNamespace(QStringLiteral("MAPI")));
    if (allMailboxes)
        chkAllMailboxes->setChecked(true);  // its handler finds no cache in the trees yet
    // The cache goes in only after the check box is set. The box's handler builds the full tree
    // too, and with a cache already in place the work would be done twice.
    OutlookFolderView1->SetFolderCache(m_folders);
    OutlookFolderView1->BuildFolderTree(QString(), allMailboxes);
    OutlookFolderView2->SetFolderCache(m_folders);
    OutlookFolderView2->ClearTree();
    // Nothing is selected yet. Both buttons stay off until the full tree reports a selection.
    OKButton->setEnabled(false);
    cmdNewFolder->setEnabled(false);
    Win::SetMousePointer(this, 1);
}

// Acts once, and only after Load, so both FindFolder and the destructor may call it.
void dlgFindFolder::Unload()
{
    if (!m_loaded || m_unloaded)
        return;
    m_unloaded = true;
    Err::Attempt attempt;
    // Saved however the dialog was closed, so the switch is remembered after Cancel as well.
    SaveOption(hooks<CoreHooks>(), kOptionFindFolderUseAllMailboxes, chkAllMailboxes->isChecked());
    OutlookFolderView1->Kill();
    OutlookFolderView2->Kill();
}

// The filter is first tried as a folder path. Only when the cache cannot open it, or there is no
// cache, does it become search text. The call returns after the dialog closes.
QString dlgFindFolder::FindFolder(const QString& sFilter)
{
    Err::Attempt attempt;
    Load();
    if (!sFilter.isEmpty()) {
        const Outlook::MAPIFolderPtr folder = m_folders ? m_folders->OpenMappedFolder(sFilter) : nullptr;
        if (!folder) {
            txtSearch->setText(sFilter);
            // The cursor goes behind the text so that the user can type on.
            txtSearch->setCursorPosition(static_cast<int>(sFilter.size()));
        } else {
            OutlookFolderView1->SelectFolder(folder->FolderPath());
        }
    }
    LogPendingError(QStringLiteral("FindFolder->FindFolder"));
    txtSearch->setFocus();
    const int result = Win::RunModal(*this);
    LogPendingError(QStringLiteral("FindFolder->FindFolder"));
    // Cancel, the close box and Escape all answer "".
    QString path;
    if (result == QDialog::Accepted) {
        // Read before Unload, which kills the tree that holds the selection.
        path = OutlookFolderView1->GetSelectedFolderPath();
        LogLine(QStringLiteral("FindFolder->FindFolder: selected ") + path, 0);
    }
    Unload();
    return path;
}

void dlgFindFolder::OKButton_Click()
{
    accept();
}

void dlgFindFolder::CancelButton_Click()
{
    reject();
}

// The cache makes the folder under the selected one and answers its path. An empty path, as after
// a cancelled prompt or when the cache has been released, leaves the selection as it is.
void dlgFindFolder::cmdNewFolder_Click()
{
    Err::Attempt attempt;
    const QString parent = OutlookFolderView1->GetSelectedFolderPath();
    const QString path = m_folders ? m_folders->NewFolder(parent) : QString();
    LogPendingError(QStringLiteral("FindFolder->NewFolder"));
    if (!path.isEmpty())
        OutlookFolderView1->SelectFolder(path);
}

// The full tree is rebuilt first, then the search is run again so that both lists cover the same
// mailboxes.
void dlgFindFolder::chkAllMailboxes_Click()
{
    Err::Attempt attempt;
    OutlookFolderView1->BuildFolderTree(QString(), chkAllMailboxes->isChecked());
    txtSearch_Change();
}

// A blank text returns without a rebuild, so the last matches stay on view when the box is
// cleared.
void dlgFindFolder::txtSearch_Change()
{
    Err::Attempt attempt;
    const QString text = txtSearch->text().trimmed();
    if (!text.isEmpty())
        OutlookFolderView2->BuildFolderTree(text, chkAllMailboxes->isChecked());
}

void dlgFindFolder::txtSearch_Return()
{
    // Return after a search takes its first match; OK, the default button, then accepts it.
    Err::Attempt attempt;
    if (txtSearch->text().trimmed().isEmpty())
        return;
    // Selecting the match runs a chain: the match list reports it, the full tree selects it, and
    // that enables OK in time for the same key press. Without a match OK keeps its state, and if
    // it is disabled the dialog stays open.
    const QString first = OutlookFolderView2->FirstFolderPath();
    if (!first.isEmpty())
        OutlookFolderView2->SelectFolder(first);
}

// Once on, the two buttons stay on; only Load turns them off.
void dlgFindFolder::OutlookFolderView1_FolderSelected(const QString&)
{
    OKButton->setEnabled(true);
    cmdNewFolder->setEnabled(true);
}

void dlgFindFolder::OutlookFolderView1_DblClick(const QString&)
{
    accept();
}

void dlgFindFolder::OutlookFolderView2_FolderSelected(const QString& FolderPath)
{
    Err::Attempt attempt;
    LogLine(QStringLiteral("FindFolder->View2->FolderSelected: ") + FolderPath, 4);
    // Carried over because FindFolder reads its answer from the full tree. A folder that tree does
    // not show is not selected there.
    OutlookFolderView1->SelectFolder(FolderPath);
}

void dlgFindFolder::OutlookFolderView2_DblClick(const QString& FolderPath)
{
    // The selection is carried over before accept, so the full tree already holds this folder when
    // FindFolder reads it.
    OutlookFolderView2_FolderSelected(FolderPath);
    accept();
}
