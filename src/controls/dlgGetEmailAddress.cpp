/*
 * Asks for one email address in a modal window and returns what the text box holds on OK.
 * GetEmailAddress fills the box, blocks until the dialog closes and reads the box back, so typing
 * and picking from the list both end in txtEmail. Ticking the check box runs LoadContacts the
 * first time, then shows the list and grows the window; clicking a row copies its address into the
 * box. LoadContacts and lstContacts_Click share the row format "name (address)", so a change to
 * one needs the same change in the other.
 */
#include "controls/dlgGetEmailAddress.h"

#include <QCheckBox>
#include <QGroupBox>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>

#include "core/modGlobals.h"
#include "core/modRuleRecords.h"
#include "platform/err/Err.h"
#include "platform/mapi/PMapiWrapper.h"
#include "platform/outlook/Application.h"
#include "platform/outlook/Item.h"
#include "platform/outlook/Items.h"
#include "platform/outlook/MAPIFolder.h"
#include "platform/outlook/NameSpace.h"
#include "platform/win/Modal.h"
#include "platform/win/Win32Gdi.h"
#include "platform/win/modTwips.h"
#include "controls/DialogButtons.h"

dlgGetEmailAddress::dlgGetEmailAddress(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("dlgGetEmailAddress"));
    setWindowTitle(QStringLiteral("Email Address"));
    setWindowFlags(Qt::Tool | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);

    Frame1 = new QGroupBox(QStringLiteral("Email address"), this);
    Frame1->setObjectName(QStringLiteral("Frame1"));
    Frame1->setGeometry(TwipsRect(120, 120, 4455, 855));
    txtEmail = new QLineEdit(Frame1);
    txtEmail->setObjectName(QStringLiteral("txtEmail"));
    txtEmail->setGeometry(TwipsRect(120, 360, 4215, 285));
    chkSelectFromContacts = new QCheckBox(QStringLiteral("Select from Contacts"), this);
    chkSelectFromContacts->setObjectName(QStringLiteral("chkSelectFromContacts"));
    chkSelectFromContacts->setGeometry(TwipsRect(120, 1080, 1815, 255));
    // Wider than designed when the system font needs it, so that the caption shows whole.
    chkSelectFromContacts->resize(qMax(chkSelectFromContacts->width(), chkSelectFromContacts->sizeHint().width()),
                                  chkSelectFromContacts->height());
    lstContacts = new QListWidget(this);
    lstContacts->setObjectName(QStringLiteral("lstContacts"));
    lstContacts->setGeometry(TwipsRect(120, 1440, 5775, 1620));
    // Rows land in sorted order, so a row number says nothing about the contact's position in the
    // folder.
    lstContacts->setSortingEnabled(true);
    AddOkCancelButtons(this, OKButton, CancelButton);
    IgnoreEnterAndEscape(this);

    connect(OKButton, &QPushButton::clicked, this, &QDialog::accept);
    connect(CancelButton, &QPushButton::clicked, this, &QDialog::reject);
    // The clicked signal comes from the user's clicks and not from setChecked, so the reset below
    // does not run the slot.
    connect(chkSelectFromContacts, &QCheckBox::clicked, this, &dlgGetEmailAddress::chkSelectFromContacts_Click);
    connect(lstContacts, &QListWidget::itemClicked, this, &dlgGetEmailAddress::lstContacts_Click);

    // Opening: the box cleared and empty, the list closed.
    chkSelectFromContacts->setChecked(false);
    lstContacts->hide();
    SetOuterHeight(kClosedHeight);
}

void dlgGetEmailAddress::SetOuterHeight(int twips)
{
    // setFixedSize takes the client size, so the title bar comes off first: closed gives 1785 -
    // 330 = 1455 twips, open 3510 - 330 = 3180. The list starts at 1440, just inside the closed
    // area, so callers hide it as well as shrinking the window.
    setFixedSize(Twips(6030), Twips(twips - kTitleBarHeight));
}

QString dlgGetEmailAddress::GetEmailAddress(const QString& CurrentAddress)
{
    txtEmail->setText(CurrentAddress);
    txtEmail->selectAll();
    txtEmail->setFocus();
    if (Win::RunModal(*this) != QDialog::Accepted)
        return kCancelValue;
    return txtEmail->text();
}

void dlgGetEmailAddress::chkSelectFromContacts_Click()
{
    Err::Attempt attempt;  // nothing read from the contacts reaches the caller
    if (chkSelectFromContacts->isChecked()) {
        // Unticking only hides the list, so ticking again shows the same rows without a second
        // read. The flag is also set when the folder could not be reached and the list stayed
        // empty.
        if (!m_loaded) {
            Win::SetMousePointer(this, 11);
            LoadContacts();
            m_loaded = true;
            Win::SetMousePointer(this, 0);
        }
        lstContacts->show();
        SetOuterHeight(kOpenHeight);
    } else {
        lstContacts->hide();
        SetOuterHeight(kClosedHeight);
    }
}

void dlgGetEmailAddress::LoadContacts()
{
    PMapiWrapper helper;
    helper.Initialize();
    lstContacts->clear();
    // A null at one step makes the next one null too, so without Outlook or its Contacts folder
    // the count is 0 and the loop is skipped.
    const Outlook::NameSpacePtr ns = gOutlook ? gOutlook->GetNamespace(QStringLiteral("MAPI")) : nullptr;
    const Outlook::MAPIFolderPtr contacts = ns ? ns->GetDefaultFolder(Outlook::olFolderContacts) : nullptr;
    const Outlook::ItemsPtr items = contacts ? contacts->Items() : nullptr;
    const int32_t count = items ? items->Count() : 0;
    // Outlook collections are numbered from 1, so the last valid index is count itself.
    for (int32_t i = 1; i <= count; ++i) {
        Err::Attempt one;  // an item that cannot be read adds nothing; the next one is read
        const Outlook::ItemPtr item = items->Item(i);
        // A Contacts folder can also hold distribution lists, which are passed over here.
        if (!item || item->TypeName() != QLatin1String("ContactItem"))
            continue;
        const QString name = helper.GetOneProp(item, MapiTag::PR_DISPLAY_NAME).toString();
        QStringList addresses;
        helper.GetContactAddresses(item, addresses);
        for (const QString& address : std::as_const(addresses)) {
            if (!address.trimmed().isEmpty())
                lstContacts->addItem(name + QStringLiteral(" (") + address + u')');
        }
    }
    helper.Uninitialize();
}

void dlgGetEmailAddress::lstContacts_Click()
{
    const QList<QListWidgetItem*> selected = lstContacts->selectedItems();
    // A click can also clear the selection; the box then keeps its text.
    if (selected.size() != 1)
        return;
    // The address stands between the line's last "(" and its closing ")".
    const QString line = selected.first()->text();
    // The last "(" is used because a name may hold brackets itself. For "Sales (Work) (xyz)", 18
    // characters long, open is 13, and mid(14, 18 - 13 - 2 = 3) gives "xyz".
    const qsizetype open = line.lastIndexOf(u'(');
    txtEmail->setText(line.mid(open + 1, line.size() - open - 2));
}
