/*
 * Shows property pages as tabs for a set of selected objects and has them apply their edits. A
 * page signals when its changed flag flips, and the sheet then enables Apply for as long as some
 * page has changes. OK applies and accepts, while Cancel only rejects. Selected ActiveX controls
 * are out of user mode during the life of the sheet, and the destructor gives each its former mode
 * back.
 */
#include "platform/win/PropertySheet.h"

#include <QDialogButtonBox>
#include <QPushButton>
#include <QTabWidget>
#include <QVBoxLayout>

#include "platform/win/ActiveXControl.h"

PropertyPage::PropertyPage(const QString& caption, QWidget* parent) : QWidget(parent), m_caption(caption)
{
}

void PropertyPage::SetChanged(bool changed)
{
    // Signals only a real flip, so setting the same state again costs the sheet nothing.
    if (m_changed == changed)
        return;
    m_changed = changed;
    emit ChangedChanged(changed);
}

void PropertyPage::SetPageSize(int widthTwips, int heightTwips)
{
    setFixedSize(Twips(widthTwips), Twips(heightTwips));
    QFont font(QStringLiteral("Arial"));
    font.setPointSizeF(9.75);
    setFont(font);
}

void PropertyPage::SetSelectedControls(const QList<QObject*>& selection)
{
    m_selection.clear();
    for (QObject* object : selection)
        m_selection.append(object);
    // An empty selection clears the old one without a call to SelectionChanged().
    if (!m_selection.isEmpty())
        SelectionChanged();
}

PropertySheet::PropertySheet(const QList<QObject*>& selection, const QList<PropertyPage*>& pages, QWidget* parent)
    : QDialog(parent), m_selection(selection), m_pages(pages)
{
    setObjectName(QStringLiteral("PropertySheet"));
    setWindowTitle(QStringLiteral("Property Pages"));
    for (QObject* object : m_selection) {
        if (auto* control = qobject_cast<ActiveXControl*>(object)) {
            // The mode is saved before it is changed. A control deleted while the sheet is open
            // turns the QPointer null, and the destructor then skips it.
            m_savedModes.append({QPointer<QObject>(control), control->AmbientUserMode()});
            control->SetAmbientUserMode(false);
        }
    }

    auto* layout = new QVBoxLayout(this);
    m_tabs = new QTabWidget(this);
    layout->addWidget(m_tabs);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel | QDialogButtonBox::Apply, this);
    layout->addWidget(buttons);
    m_apply = buttons->button(QDialogButtonBox::Apply);
    m_apply->setObjectName(QStringLiteral("cmdApply"));
    buttons->button(QDialogButtonBox::Ok)->setObjectName(QStringLiteral("cmdOK"));
    buttons->button(QDialogButtonBox::Cancel)->setObjectName(QStringLiteral("cmdCancel"));
    connect(m_apply, &QPushButton::clicked, this, &PropertySheet::Apply);
    connect(buttons, &QDialogButtonBox::accepted, this, [this] {
        Apply();
        accept();
    });
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);

    for (PropertyPage* page : m_pages) {
        m_tabs->addTab(page, page->Caption());
        // The signal is connected only after loading, so UpdateApply() runs once for all pages at
        // the end.
        page->SetSelectedControls(m_selection);
        // Loading a page runs the same handlers a user's click does; a fresh sheet starts clean.
        page->SetChanged(false);
        connect(page, &PropertyPage::ChangedChanged, this, &PropertySheet::UpdateApply);
    }
    UpdateApply();
}

PropertySheet::~PropertySheet()
{
    for (const auto& [object, mode] : m_savedModes) {
        if (auto* control = qobject_cast<ActiveXControl*>(object.data()))
            control->SetAmbientUserMode(mode);
    }
}

void PropertySheet::Apply()
{
    for (PropertyPage* page : m_pages) {
        if (page->Changed()) {
            page->ApplyChanges();
            // Cleared after ApplyChanges(), which also drops a flag set while applying.
            page->SetChanged(false);
        }
    }
    UpdateApply();
}

void PropertySheet::UpdateApply()
{
    bool any = false;
    for (PropertyPage* page : m_pages)
        any = any || page->Changed();
    m_apply->setEnabled(any);
}
