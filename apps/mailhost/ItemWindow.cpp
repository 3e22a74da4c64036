/*
 * Shows one mail item in a window of its own, lets the user edit recipients, subject and body, and
 * writes the changes back to the item. load() fills the fields and keeps a copy of the three
 * editable texts; modified() compares the fields with these copies, and save() renews them once
 * the item is stored. Closing by the user goes through reject(), which asks mayClose() first,
 * while closeQuietly() skips the question.
 */
#include "ItemWindow.h"

#include "platform/err/Err.h"
#include "platform/outlook/Item.h"
#include "platform/win/Modal.h"

#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTextDocument>
#include <QVBoxLayout>

ItemWindow::ItemWindow(const Outlook::ItemPtr& item, QWidget* parent) : QDialog(parent), m_item(item)
{
    setObjectName(QStringLiteral("itemWindow"));
    // A window of its own beside the main window, not a dialog over it.
    setWindowFlag(Qt::Window);
    setSizeGripEnabled(true);
    resize(640, 480);

    m_saveClose = new QPushButton(QStringLiteral("&Save and Close"));
    m_saveClose->setObjectName(QStringLiteral("cmdSaveClose"));
    // Push buttons in a dialog are auto-default, so without this Enter in the To or Subject field
    // could save and close the window.
    m_saveClose->setAutoDefault(false);
    connect(m_saveClose, &QPushButton::clicked, this, [this] {
        if (save())
            closeQuietly();
    });
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(m_saveClose);
    buttons->addStretch();

    m_from = new QLabel;
    m_from->setObjectName(QStringLiteral("lblFrom"));
    m_from->setTextInteractionFlags(Qt::TextSelectableByMouse);
    m_received = new QLabel;
    m_received->setObjectName(QStringLiteral("lblReceived"));
    m_to = new QLineEdit;
    m_to->setObjectName(QStringLiteral("txtTo"));
    m_subject = new QLineEdit;
    m_subject->setObjectName(QStringLiteral("txtSubject"));
    m_body = new QPlainTextEdit;
    m_body->setObjectName(QStringLiteral("txtBody"));
    // Tab moves on to the next control instead of putting a tab character into the text.
    m_body->setTabChangesFocus(true);

    auto* fields = new QFormLayout;
    fields->addRow(QStringLiteral("From:"), m_from);
    fields->addRow(QStringLiteral("Received:"), m_received);
    fields->addRow(QStringLiteral("&To:"), m_to);
    fields->addRow(QStringLiteral("S&ubject:"), m_subject);

    auto* layout = new QVBoxLayout(this);
    layout->addLayout(buttons);
    layout->addLayout(fields);
    layout->addWidget(m_body, 1);

    // Has to come before the row checks below, which test the label texts it sets. It also sets
    // the first title itself, as the textChanged connection is made only afterwards.
    load();
    // A message being written (a template, say) has no sender or received time to show.
    fields->setRowVisible(m_from, !m_from->text().isEmpty());
    fields->setRowVisible(m_received, !m_received->text().isEmpty());
    connect(m_subject, &QLineEdit::textChanged, this, [this](const QString& text) {
        setWindowTitle((text.isEmpty() ? QStringLiteral("Untitled") : text) + QStringLiteral(" - Message"));
    });
}

ItemWindow::~ItemWindow() = default;

void ItemWindow::load()
{
    Err::Attempt attempt;  // a field that cannot be read shows empty
    const QString sender = m_item->SenderName();
    const QString address = m_item->SenderEmailAddress();
    // A name that is empty or merely repeats the address gives the address alone; otherwise both
    // show, the address in angle brackets.
    m_from->setText(sender.isEmpty() || sender == address ? address : QStringLiteral("%1 <%2>").arg(sender, address));
    const QDateTime received = m_item->ReceivedTime();
    m_received->setText(received.isValid() ? QLocale().toString(received, QLocale::LongFormat) : QString());
    m_readTo = m_item->To();
    m_readSubject = m_item->Subject();
    m_readBody = m_item->Body();
    m_to->setText(m_readTo);
    m_subject->setText(m_readSubject);
    m_body->setPlainText(m_readBody);
    setWindowTitle((m_readSubject.isEmpty() ? QStringLiteral("Untitled") : m_readSubject) + QStringLiteral(" - Message"));
}

// Compares texts instead of keeping a changed flag, so an edit typed and then taken back counts as
// no change.
bool ItemWindow::modified() const
{
    return m_to->text() != m_readTo || m_subject->text() != m_readSubject || m_body->toPlainText() != m_readBody;
}

// Sets only the fields that differ from their copies, but calls Save() in every case. Failure is
// checked once, after Save().
bool ItemWindow::save()
{
    Err::Attempt attempt;
    if (m_to->text() != m_readTo)
        m_item->SetTo(m_to->text());
    if (m_subject->text() != m_readSubject)
        m_item->SetSubject(m_subject->text());
    const QString body = m_body->toPlainText();
    if (body != m_readBody) {
        m_item->SetBody(body);
        // An HTML body would be sent in place of the text just written: it follows the text.
        if (!m_item->HTMLBody().isEmpty())
            m_item->SetHTMLBody(QStringLiteral("<html><body>") + Qt::convertFromPlainText(body, Qt::WhiteSpacePre) +
                                QStringLiteral("</body></html>"));
    }
    m_item->Save();
    if (attempt.Failed()) {
        MsgBox(QStringLiteral("The item could not be saved:\r\n") + attempt.Current().description, vbOKOnly | vbExclamation,
               QStringLiteral("Save failed"));
        return false;
    }
    // Reached only on success: after a failure the old copies stay, so the edits still count as
    // unsaved and closing asks again.
    m_readTo = m_to->text();
    m_readSubject = m_subject->text();
    m_readBody = body;
    return true;
}

// Calls the base class's reject() directly, past mayClose(), so unsaved edits are dropped without
// a question.
void ItemWindow::closeQuietly()
{
    m_quiet = true;
    QDialog::reject();
}

bool ItemWindow::mayClose()
{
    if (m_quiet || !modified())
        return true;
    switch (MsgBox(QStringLiteral("Do you want to save changes?"), vbYesNoCancel | vbExclamation, QStringLiteral("mailhost"))) {
    case vbYes:
        // A failed save returns false, which keeps the window and its edits open.
        return save();
    case vbNo:
        return true;
    default:
        return false;
    }
}

void ItemWindow::reject()
{
    // Escape and the close box (through QDialog's close event) end here; the window stays open when
    // the user goes back to it.
    if (mayClose())
        QDialog::reject();
}
