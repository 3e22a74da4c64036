#include "smartlist/SlbHeadersPage.h"

#include <QCheckBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <utility>

#include "smartlist/SlbGeneralPage.h"

namespace Slb {

namespace {

// A list row: the column's number from 1 with at least two digits, ": " and the text.
QString RowText(int column, const QString& text)
{
    return QStringLiteral("%1: ").arg(column + 1, 2, 10, QLatin1Char('0')) + text;
}

// A row's text back: everything after the row's first ": "; empty for a row with nothing there.
QString TextOfRow(const QString& row)
{
    const QString trimmed = row.trimmed();
    const int start = trimmed.indexOf(QLatin1Char(':')) + 2;  // 0-based start of the text
    return start <= trimmed.size() ? trimmed.mid(start) : QString();
}

}  // namespace

HeadersPage::HeadersPage(QWidget* parent) : PropertyPage(QStringLiteral("Headers/Footers"), parent)
{
    setObjectName(QStringLiteral("Headers"));
    SetPageSize(5925, 3600);

    m_header.option = PlaceTwips<QCheckBox>(this, "HdrOption", 180, 180, 2655, 255, QStringLiteral("Display Column Headers"));
    m_header.list = PlaceTwips<QListWidget>(this, "HdrList", 180, 480, 2715, 1260);
    m_header.label = PlaceTwips<QLabel>(this, "lblHdrBox", 3060, 1080, 1875, 315, QStringLiteral("Edit header here:"));
    m_header.box = PlaceTwips<QLineEdit>(this, "HdrBox", 3060, 1380, 2655, 360);
    m_header.getter = "ColHeader";
    m_header.setter = "SetColHeader";

    m_footer.option = PlaceTwips<QCheckBox>(this, "FtrOption", 180, 1920, 2655, 255, QStringLiteral("Display Column Footers"));
    m_footer.list = PlaceTwips<QListWidget>(this, "FtrList", 180, 2220, 2715, 1260);
    m_footer.label = PlaceTwips<QLabel>(this, "lblFtrBox", 3060, 2820, 1875, 315, QStringLiteral("Edit footer here:"));
    m_footer.box = PlaceTwips<QLineEdit>(this, "FtrBox", 3060, 3120, 2655, 360);
    m_footer.getter = "ColFooter";
    m_footer.setter = "SetColFooter";

    for (Half* part : {&m_header, &m_footer}) {
        part->option->setEnabled(false);
        part->list->setEnabled(false);
        part->label->hide();
        part->box->hide();
        part->box->installEventFilter(this);
        connect(part->box, &QLineEdit::textEdited, this, [part] { part->typed = true; });
        connect(part->option, &QCheckBox::clicked, this, [this, part] { OptionClicked(*part); });
        connect(part->list, &QListWidget::itemClicked, this,
                [this, part](QListWidgetItem* item) { RowClicked(*part, part->list->row(item)); });
        // Moving through the rows with the keys is a click on the new row, as with the mouse.
        connect(part->list, &QListWidget::currentRowChanged, this, [this, part](int row) {
            if (part->list->hasFocus() && row >= 0)
                RowClicked(*part, row);
        });
    }
}

void HeadersPage::Load(Half& part)
{
    part.list->clear();
    QObject* control = FirstSelected();
    for (int k = 0; k < m_numColumns; ++k) {
        QString text;
        QMetaObject::invokeMethod(control, part.getter, Q_RETURN_ARG(QString, text), Q_ARG(int, k));
        part.list->addItem(RowText(k, text));
    }
}

void HeadersPage::DataEntryBoxes(Half& shown)
{
    Half& hidden = &shown == &m_header ? m_footer : m_header;
    shown.label->show();
    shown.box->show();
    shown.box->clear();
    shown.typed = false;
    hidden.label->hide();
    hidden.box->hide();
}

void HeadersPage::KillDataEntryBoxes()
{
    for (Half* part : {&m_header, &m_footer}) {
        part->label->hide();
        part->box->hide();
    }
}

void HeadersPage::RowClicked(Half& part, int row)
{
    m_editRow = static_cast<int16_t>(row);
    DataEntryBoxes(part);
}

void HeadersPage::SelectionChanged()
{
    QObject* control = FirstSelected();
    if (!control)
        return;
    KillDataEntryBoxes();
    m_numColumns = Value16(control->property("Columns"));
    if (m_numColumns < 1) {
        for (Half* part : {&m_header, &m_footer}) {
            part->option->setEnabled(false);
            part->list->setEnabled(false);
        }
    } else {
        m_loadingSelection = true;
        for (auto [part, name] : {std::pair{&m_header, "Headers"}, std::pair{&m_footer, "Footers"}}) {
            part->option->setEnabled(true);
            part->option->setChecked(control->property(name).toBool());
            part->list->setEnabled(part->option->isChecked());
        }
    }
    Load(m_header);
    Load(m_footer);
    m_loadingSelection = false;
}

void HeadersPage::OptionClicked(Half& part)
{
    if (m_loadingSelection)
        return;
    SetChanged(true);
    KillDataEntryBoxes();
    if (part.option->isChecked()) {
        // Edits not yet applied are dropped: the control's texts come back.
        part.list->setEnabled(true);
        Load(part);
    } else {
        part.list->clear();
    }
}

// Writes the box's text into the row being edited and hides the box. Only a box whose text was
// typed, or one closed with Enter, writes: a box entered and left at once leaves every row as it was.
void HeadersPage::Commit(Half& part)
{
    const bool typed = part.typed;
    part.typed = false;
    part.box->hide();
    part.label->hide();
    if (typed && m_editRow >= 0 && m_editRow < part.list->count())
        part.list->item(m_editRow)->setText(RowText(m_editRow, part.box->text().trimmed()));
}

bool HeadersPage::eventFilter(QObject* watched, QEvent* event)
{
    Half* part = watched == m_header.box ? &m_header : watched == m_footer.box ? &m_footer : nullptr;
    if (!part)
        return PropertyPage::eventFilter(watched, event);
    if (event->type() == QEvent::KeyPress) {
        const auto* key = static_cast<QKeyEvent*>(event);
        SetChanged(true);
        if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) {
            part->typed = true;
            Commit(*part);
            return true;
        }
        m_editRow = static_cast<int16_t>(part->list->currentRow());
    } else if (event->type() == QEvent::FocusOut && part->box->isVisible()) {
        Commit(*part);
    }
    return PropertyPage::eventFilter(watched, event);
}

void HeadersPage::Write(QObject* control, const Half& part)
{
    for (int k = 0; k < m_numColumns; ++k) {
        const QString row = k < part.list->count() ? part.list->item(k)->text() : QString();
        QMetaObject::invokeMethod(control, part.setter, Q_ARG(int, k), Q_ARG(QString, TextOfRow(row)));
    }
}

void HeadersPage::ApplyChanges()
{
    QObject* control = FirstSelected();
    if (!control)
        return;
    control->setProperty("Headers", m_header.option->isChecked());
    control->setProperty("Footers", m_footer.option->isChecked());
    Write(control, m_header);
    Write(control, m_footer);
    QMetaObject::invokeMethod(control, "Refresh");
}

}  // namespace Slb
