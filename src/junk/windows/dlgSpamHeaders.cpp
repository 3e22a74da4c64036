/*
 * Keeps three things in step: the list entries, the edit fields under them and the filter's header
 * tests. The constructor builds the widgets, connects the slots and loads the list; after that,
 * picking an entry or pressing Add opens the fields, and Update checks them and writes to both the
 * filter and the list. UpdateHeaderControls sets the common enabled state, and its callers then
 * narrow it, so the order of those calls matters. A test's kind is not stored: criteria that read
 * as a number are a maximum score, and other criteria are text to find in the header.
 */
#include "junk/windows/dlgSpamHeaders.h"

#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalBlocker>
#include <QVBoxLayout>

#include "core/modAPI.h"
#include "junk/clsSpamFilter.h"
#include "platform/err/Err.h"
#include "platform/win/Modal.h"

namespace {
// Each entry keeps the name of its test: the entry's text cannot give it back when the name holds
// "]".
constexpr int kHeaderRole = Qt::UserRole;

// Makes an entry that belongs to no list yet; the caller hands it to addItem, which takes
// ownership.
QListWidgetItem* Entry(const QString& header, const QString& criteria)
{
    auto* item = new QListWidgetItem(dlgSpamHeaders::EntryText(header, criteria));
    item->setData(kHeaderRole, header);
    return item;
}

QString HeaderOf(const QListWidgetItem* item)
{
    return item->data(kHeaderRole).toString();
}

QPushButton* Button(const QString& name, const QString& caption, QWidget* parent)
{
    auto* b = new QPushButton(caption, parent);
    b->setObjectName(name);
    // Inside a QDialog a push button is auto-default unless told otherwise, and Enter in one of
    // the line edits would then click a button.
    b->setAutoDefault(false);
    return b;
}
}  // namespace

dlgSpamHeaders::dlgSpamHeaders(clsSpamFilter& filter, QWidget* parent) : QDialog(parent), m_filter(filter)
{
    setObjectName(QStringLiteral("dlgSpamHeaders"));
    setWindowTitle(QStringLiteral("Spam Message Headers"));

    lstHeaders = new QListWidget(this);
    lstHeaders->setObjectName(QStringLiteral("lstHeaders"));
    lstHeaders->setSelectionMode(QAbstractItemView::SingleSelection);
    cmdAdd = Button(QStringLiteral("cmdAdd"), QStringLiteral("Add"), this);
    cmdRemove = Button(QStringLiteral("cmdRemove"), QStringLiteral("Remove"), this);
    Frame1 = new QGroupBox(QStringLiteral("Details"), this);
    Frame1->setObjectName(QStringLiteral("Frame1"));
    Label1 = new QLabel(QStringLiteral("Header:"), Frame1);
    Label1->setObjectName(QStringLiteral("Label1"));
    txtMsgHeader = new QLineEdit(Frame1);
    txtMsgHeader->setObjectName(QStringLiteral("txtMsgHeader"));
    // Both radio buttons have Frame1 as parent. Qt makes radio buttons of one parent exclude each
    // other, so checking one unchecks the other without a button group.
    optHeaderPresentMeansSpam = new QRadioButton(QStringLiteral("Message is spam if this header contains"), Frame1);
    optHeaderPresentMeansSpam->setObjectName(QStringLiteral("optHeaderPresentMeansSpam"));
    txtHeaderContains = new QLineEdit(Frame1);
    txtHeaderContains->setObjectName(QStringLiteral("txtHeaderContains"));
    optHeaderContainsSpamScore =
        new QRadioButton(QStringLiteral("Header contains spam score, maximum score (definite spam) is"), Frame1);
    optHeaderContainsSpamScore->setObjectName(QStringLiteral("optHeaderContainsSpamScore"));
    txtMaxHeaderSpamScore = new QLineEdit(Frame1);
    txtMaxHeaderSpamScore->setObjectName(QStringLiteral("txtMaxHeaderSpamScore"));
    txtMaxHeaderSpamScore->setMaximumWidth(80);
    cmdUpdate = Button(QStringLiteral("cmdUpdate"), QStringLiteral("Update"), Frame1);
    cmdCancel = Button(QStringLiteral("cmdCancel"), QStringLiteral("Cancel"), Frame1);
    OKButton = Button(QStringLiteral("OKButton"), QStringLiteral("Close"), this);

    auto* details = new QGridLayout(Frame1);
    auto* headerRow = new QHBoxLayout;
    headerRow->addWidget(Label1);
    headerRow->addWidget(txtMsgHeader, 1);
    details->addLayout(headerRow, 0, 0, 1, 3);
    details->addWidget(optHeaderPresentMeansSpam, 1, 0, 1, 2);
    details->addWidget(txtHeaderContains, 1, 2);
    details->addWidget(optHeaderContainsSpamScore, 2, 0, 1, 2);
    details->addWidget(txtMaxHeaderSpamScore, 2, 2, Qt::AlignLeft);
    auto* editButtons = new QHBoxLayout;
    editButtons->addStretch();
    editButtons->addWidget(cmdUpdate);
    editButtons->addWidget(cmdCancel);
    details->addLayout(editButtons, 3, 0, 1, 3);
    details->setColumnStretch(2, 1);

    auto* listButtons = new QVBoxLayout;
    listButtons->addWidget(cmdAdd);
    listButtons->addWidget(cmdRemove);
    listButtons->addStretch();
    auto* top = new QHBoxLayout;
    top->addWidget(lstHeaders, 1);
    top->addLayout(listButtons);
    auto* bottom = new QHBoxLayout;
    bottom->addStretch();
    bottom->addWidget(OKButton);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(top, 1);
    layout->addWidget(Frame1);
    layout->addLayout(bottom);
    resize(560, 420);

    // The selection signal, not a click signal, so moving through the list with the keyboard or
    // clearing the selection from code also runs the slot.
    connect(lstHeaders, &QListWidget::itemSelectionChanged, this, &dlgSpamHeaders::lstHeaders_Click);
    connect(cmdAdd, &QPushButton::clicked, this, &dlgSpamHeaders::cmdAdd_Click);
    connect(cmdRemove, &QPushButton::clicked, this, &dlgSpamHeaders::cmdRemove_Click);
    connect(cmdUpdate, &QPushButton::clicked, this, &dlgSpamHeaders::cmdUpdate_Click);
    connect(cmdCancel, &QPushButton::clicked, this, &dlgSpamHeaders::cmdCancel_Click);
    connect(OKButton, &QPushButton::clicked, this, &dlgSpamHeaders::OKButton_Click);
    // toggled fires for the button that goes off as well as for the one that goes on. Acting on
    // the second alone stops the two slots from undoing each other's field states.
    connect(optHeaderPresentMeansSpam, &QRadioButton::toggled, this, [this](bool on) {
        if (on)
            optHeaderPresentMeansSpam_Click();
    });
    connect(optHeaderContainsSpamScore, &QRadioButton::toggled, this, [this](bool on) {
        if (on)
            optHeaderContainsSpamScore_Click();
    });
    // textChanged also fires when code sets or clears the text. Code that fills the fields must
    // therefore set the state of cmdUpdate afterwards.
    connect(txtMsgHeader, &QLineEdit::textChanged, this, [this] { cmdUpdate->setEnabled(true); });
    connect(txtHeaderContains, &QLineEdit::textChanged, this, [this] { cmdUpdate->setEnabled(true); });
    connect(txtMaxHeaderSpamScore, &QLineEdit::textChanged, this, &dlgSpamHeaders::txtMaxHeaderSpamScore_Change);

    LoadHeaderList();
    UpdateHeaderControls(false, false, true);
    m_previousOwner = SetFormOwnerToOutlook(this);
}

// Gives the window back the owner that the constructor's call to SetFormOwnerToOutlook replaced.
dlgSpamHeaders::~dlgSpamHeaders()
{
    Err::Attempt guard;
    RestoreFormOwner(this, m_previousOwner);
}

void dlgSpamHeaders::EditSpamHeaders()
{
    Win::RunModal(*this);
}

// Criteria "10" for X-Score give "[X-Score] contains spam score (max 10)", empty criteria give
// "contains anything", and YES is shown in quotes. Quotes inside the criteria are not escaped, so
// the text is for display and is not parsed back.
QString dlgSpamHeaders::EntryText(const QString& header, const QString& criteria)
{
    const QString name = QLatin1Char('[') + header + QLatin1Char(']');
    if (ReadsAsNumber(criteria))
        return name + QStringLiteral(" contains spam score (max ") + criteria + QLatin1Char(')');
    if (criteria.isEmpty())
        return name + QStringLiteral(" contains ") + QStringLiteral("anything");
    return name + QStringLiteral(" contains ") + QLatin1Char('"') + criteria + QLatin1Char('"');
}

// editable opens the fields and Cancel and closes Add, so a new test cannot be started in the
// middle of an edit. Remove follows the list's selection and none of the arguments. The radio
// buttons keep their checked state even when clear is set.
void dlgSpamHeaders::UpdateHeaderControls(bool editable, bool updatable, bool clear)
{
    // Clearing comes first: it can fire textChanged, which enables cmdUpdate, and the
    // setEnabled(updatable) further down then has the last word.
    if (clear) {
        txtMsgHeader->clear();
        txtHeaderContains->clear();
        txtMaxHeaderSpamScore->clear();
    }
    for (QWidget* w : std::initializer_list<QWidget*>{txtMsgHeader, optHeaderPresentMeansSpam, optHeaderContainsSpamScore,
                                                      txtMaxHeaderSpamScore, txtHeaderContains, cmdCancel})
        w->setEnabled(editable);
    cmdUpdate->setEnabled(updatable);
    cmdAdd->setEnabled(!editable);
    cmdRemove->setEnabled(lstHeaders->selectedItems().size() == 1);
}

void dlgSpamHeaders::LoadHeaderList()
{
    lstHeaders->clear();
    for (const SpamHeaderList::Test& test : m_filter.SpamHeaders().tests())
        lstHeaders->addItem(Entry(test.header, test.criteria));
}

void dlgSpamHeaders::ShowSelectedHeader()
{
    // Starts from locked fields, so the early returns below leave nothing open for editing.
    UpdateHeaderControls(false, false, false);
    const QList<QListWidgetItem*> selected = lstHeaders->selectedItems();
    if (selected.size() != 1)
        return;
    const QString header = HeaderOf(selected.first());
    SpamHeaderList& tests = m_filter.SpamHeaders();
    // A test with an empty name, or one the filter no longer holds, is not opened for editing.
    if (header.isEmpty() || !tests.contains(header))
        return;
    // Opens all the fields; the branches below close the one that does not fit the test's kind.
    UpdateHeaderControls(true, false, false);
    const QString criteria = tests.criteria(header);
    txtMsgHeader->setText(header);
    if (ReadsAsNumber(criteria)) {
        // setChecked runs the toggled slot just when the state changes. If the button was already
        // checked nothing fires, so the unused field is disabled explicitly in both branches.
        optHeaderContainsSpamScore->setChecked(true);
        txtMaxHeaderSpamScore->setText(criteria);
        txtHeaderContains->clear();
        txtHeaderContains->setEnabled(false);
    } else {
        optHeaderPresentMeansSpam->setChecked(true);
        txtMaxHeaderSpamScore->clear();
        txtMaxHeaderSpamScore->setEnabled(false);
        txtHeaderContains->setText(criteria);
    }
    // The name is the key by which cmdUpdate_Click finds the test. A changed name would add a
    // second test instead of renaming this one.
    txtMsgHeader->setEnabled(false);
    // Must come last: filling the fields above has fired textChanged and may have enabled Update.
    // From here it takes a change by the user to enable it.
    cmdUpdate->setEnabled(false);
}

void dlgSpamHeaders::lstHeaders_Click()
{
    ShowSelectedHeader();
    cmdRemove->setEnabled(lstHeaders->selectedItems().size() == 1);
}

void dlgSpamHeaders::cmdAdd_Click()
{
    UpdateHeaderControls(true, false, true);
    optHeaderPresentMeansSpam->setChecked(true);
    // Called directly because toggled does not fire when the button is still checked from an
    // earlier edit. Without this, both value fields would stay enabled.
    optHeaderPresentMeansSpam_Click();
    txtMsgHeader->setFocus();
}

// The text in the score field is kept, which does no harm, as cmdUpdate_Click reads just the field
// of the checked button.
void dlgSpamHeaders::optHeaderPresentMeansSpam_Click()
{
    cmdUpdate->setEnabled(true);
    txtMaxHeaderSpamScore->setEnabled(false);
    txtHeaderContains->setEnabled(true);
}

void dlgSpamHeaders::optHeaderContainsSpamScore_Click()
{
    cmdUpdate->setEnabled(true);
    txtMaxHeaderSpamScore->setEnabled(true);
    txtHeaderContains->setEnabled(false);
}

// Text that reads as a number is left alone, so "1e3" stays. Otherwise everything but digits and
// points is dropped: "1a2.5b" becomes "12.5". A text such as "1.2.3" passes this filter and is
// turned down by cmdUpdate_Click.
void dlgSpamHeaders::txtMaxHeaderSpamScore_Change()
{
    const QString text = txtMaxHeaderSpamScore->text();
    if (!ReadsAsNumber(text)) {
        QString kept;
        for (const QChar c : text)
            if ((c.isDigit() && c.unicode() < 128) || c == QLatin1Char('.'))
                kept += c;
        // setText fires textChanged and enters this slot again. The second run finds nothing left
        // to drop, so the nesting ends there.
        if (kept != text)
            txtMaxHeaderSpamScore->setText(kept);
    }
    cmdUpdate->setEnabled(true);
}

void dlgSpamHeaders::cmdUpdate_Click()
{
    const QString header = txtMsgHeader->text();
    QString criteria;
    if (optHeaderPresentMeansSpam->isChecked()) {
        criteria = txtHeaderContains->text();
        // Since the kind is read from the criteria, "5" saved here would come back as a maximum
        // score of 5, both in the list and when the entry is opened.
        if (ReadsAsNumber(criteria)) {
            MsgBox(QStringLiteral("Contains clause cannot be a number"), vbExclamation | vbOKOnly,
                        QStringLiteral("Invalid entry"));
            // The fields stay open with what was typed, and neither the filter nor the list has
            // been touched.
            return;
        }
    } else {
        criteria = txtMaxHeaderSpamScore->text();
        if (criteria.isEmpty() || !ReadsAsNumber(criteria)) {
            MsgBox(criteria.isEmpty() ? QStringLiteral("Please enter the maximum score that spam will be classified with")
                                           : QStringLiteral("The maximum spam score must be a number"),
                        vbExclamation | vbOKOnly, QStringLiteral("Invalid entry"));
            txtMaxHeaderSpamScore->setFocus();
            return;
        }
    }
    SpamHeaderList& tests = m_filter.SpamHeaders();
    // Asked before the add at the end, after which the name would be found in either case.
    if (tests.contains(header)) {
        // The entry of the same test, whatever the case of its name, takes the new text in place.
        for (int i = 0; i < lstHeaders->count(); ++i) {
            QListWidgetItem* item = lstHeaders->item(i);
            if (HeaderOf(item).compare(header, Qt::CaseInsensitive) == 0) {
                item->setText(EntryText(header, criteria));
                // The entry takes over the new spelling of the name too, so later lookups through
                // HeaderOf match what the filter holds.
                item->setData(kHeaderRole, header);
                break;
            }
        }
    } else {
        lstHeaders->addItem(Entry(header, criteria));
    }
    // Adding a known name again moves its test to the end of the filter's list, while its entry
    // keeps its row. Rows and tests can therefore differ in order, which is why entries are
    // matched by name and not by index.
    tests.add(header, criteria);
    UpdateHeaderControls(false, false, true);
}

void dlgSpamHeaders::cmdRemove_Click()
{
    const QList<QListWidgetItem*> selected = lstHeaders->selectedItems();
    if (selected.size() != 1)
        return;
    // The selected entry's own test, also one whose name is empty and so never shown for editing.
    m_filter.SpamHeaders().remove(HeaderOf(selected.first()));
    {
        // The list would move the selection on to a neighbour the user never picked; the removal
        // ends with nothing selected, so a second Remove has nothing to act on.
        const QSignalBlocker quiet(lstHeaders);
        // Deleting an item also takes it out of its list widget. Its name has to be read before
        // this, as it is for the filter above.
        delete selected.first();
        lstHeaders->clearSelection();
        lstHeaders->setCurrentItem(nullptr);
    }
    // With the list's signals blocked, lstHeaders_Click has not run, so the fields are cleared and
    // Remove is disabled here, once the selection is empty.
    UpdateHeaderControls(false, false, true);
}

void dlgSpamHeaders::cmdCancel_Click()
{
    // Clearing a selection runs lstHeaders_Click, which locks the fields but leaves their text;
    // the next call empties them. The filter is not touched.
    lstHeaders->clearSelection();
    UpdateHeaderControls(false, false, true);
}

void dlgSpamHeaders::OKButton_Click()
{
    // Saves what the filter holds. Text still in the edit fields is not part of it until Update
    // has been pressed.
    m_filter.SaveSpamHeaders();
    accept();
}
