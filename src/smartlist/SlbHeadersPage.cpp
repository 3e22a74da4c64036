#include "smartlist/SlbHeadersPage.h"

#include <QCheckBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <algorithm>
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

    for (Half* half : {&m_header, &m_footer}) {
        half->option->setEnabled(false);
        half->list->setEnabled(false);
        half->label->hide();
        half->box->hide();
        half->box->installEventFilter(this);
        connect(half->box, &QLineEdit::textEdited, this, [half] { half->typed = true; });
        connect(half->option, &QCheckBox::clicked, this, [this, half] { OptionClicked(*half); });
        connect(half->list, &QListWidget::itemClicked, this,
                [this, half](QListWidgetItem* item) { RowClicked(*half, half->list->row(item)); });
        // Moving through the rows with the keys is a click on the new row, as with the mouse.
        connect(half->list, &QListWidget::currentRowChanged, this, [this, half](int row) {
            if (half->list->hasFocus() && row >= 0)
                RowClicked(*half, row);
        });
    }
}

void HeadersPage::Load(Half& half)
{
    half.list->clear();
    half.stored.clear();
    QObject* control = FirstSelected();
    for (int k = 0; k < m_numColumns; ++k) {
        QString text;
        QMetaObject::invokeMethod(control, half.getter, Q_RETURN_ARG(QString, text), Q_ARG(int, k));
        half.list->addItem(RowText(k, text));
        half.stored << text;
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
    for (Half* half : {&m_header, &m_footer}) {
        half->label->hide();
        half->box->hide();
    }
}

void HeadersPage::RowClicked(Half& half, int row)
{
    m_editRow = static_cast<int16_t>(row);
    DataEntryBoxes(half);
}

void HeadersPage::SelectionChanged()
{
    QObject* control = FirstSelected();
    if (!control)
        return;
    KillDataEntryBoxes();
    m_numColumns = Value16(control->property("Columns"));
    if (m_numColumns < 1) {
        for (Half* half : {&m_header, &m_footer}) {
            half->option->setEnabled(false);
            half->list->setEnabled(false);
        }
    } else {
        m_loadingSelection = true;
        for (auto [half, name] : {std::pair{&m_header, "Headers"}, std::pair{&m_footer, "Footers"}}) {
            half->option->setEnabled(true);
            half->option->setChecked(control->property(name).toBool());
            half->list->setEnabled(half->option->isChecked());
        }
    }
    Load(m_header);
    Load(m_footer);
    m_loadingSelection = false;
}

void HeadersPage::OptionClicked(Half& half)
{
    if (m_loadingSelection)
        return;
    SetChanged(true);
    KillDataEntryBoxes();
    if (half.option->isChecked()) {
        // Edits not yet applied are dropped: the control's texts come back.
        half.list->setEnabled(true);
        Load(half);
    } else {
        half.list->clear();
    }
}

// Writes the box's text into the row being edited and hides the box. Only a box whose text was
// typed, or one closed with Enter, writes: a box entered and left at once leaves every row as it was.
void HeadersPage::Commit(Half& half)
{
    const bool typed = half.typed;
    half.typed = false;
    half.box->hide();
    half.label->hide();
    if (typed && m_editRow >= 0 && m_editRow < half.list->count())
        half.list->item(m_editRow)->setText(RowText(m_editRow, half.box->text().trimmed()));
}

bool HeadersPage::eventFilter(QObject* watched, QEvent* event)
{
    Half* half = watched == m_header.box ? &m_header : watched == m_footer.box ? &m_footer : nullptr;
    if (!half)
        return PropertyPage::eventFilter(watched, event);
    if (event->type() == QEvent::KeyPress) {
        const auto* key = static_cast<QKeyEvent*>(event);
        SetChanged(true);
        if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) {
            half->typed = true;
            Commit(*half);
            return true;
        }
        m_editRow = static_cast<int16_t>(half->list->currentRow());
    } else if (event->type() == QEvent::FocusOut && half->box->isVisible()) {
        Commit(*half);
    }
    return PropertyPage::eventFilter(watched, event);
}

// Writes the rows whose text differs from what the control held, to columns the control still has.
// A row left as it was is not written back: the Columns page of the same sheet may have deleted a
// column and moved the titles after it since this page was loaded.
void HeadersPage::Write(QObject* control, Half& half)
{
    const int columns = std::min<int>(m_numColumns, Value16(control->property("Columns")));
    for (int k = 0; k < columns; ++k) {
        const QString row = k < half.list->count() ? half.list->item(k)->text() : QString();
        const QString text = TextOfRow(row);
        if (k < half.stored.size() && half.stored[k] == text)
            continue;
        QMetaObject::invokeMethod(control, half.setter, Q_ARG(int, k), Q_ARG(QString, text));
        if (k < half.stored.size())
            half.stored[k] = text;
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
