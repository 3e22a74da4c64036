#pragma once
#include <QDialog>
#include <QList>
#include <QPair>
#include <QPointer>
#include <QString>
#include <QWidget>
#include <utility>

#include "platform/win/modTwips.h"

class QObject;
class QPushButton;
class QTabWidget;

// A design-time property page: loads its controls from the first selected object when the sheet
// hands it a selection, and writes them back by property name when the user applies. Setting the
// page changed makes the sheet's Apply available.
class PropertyPage : public QWidget
{
    Q_OBJECT

public:
    explicit PropertyPage(const QString& caption, QWidget* parent = nullptr);

    QString Caption() const { return m_caption; }
    bool Changed() const { return m_changed; }
    void SetChanged(bool changed);

    // The objects being edited; pages use only the first. An object deleted while the sheet is open
    // reads as none.
    void SetSelectedControls(const QList<QObject*>& selection);
    QObject* FirstSelected() const { return m_selection.isEmpty() ? nullptr : m_selection.first().data(); }

    virtual void SelectionChanged() = 0;
    virtual void ApplyChanges() = 0;

signals:
    void ChangedChanged(bool changed);

protected:
    // Pages are laid out in twips on a fixed size, in Arial 9.75 pt.
    void SetPageSize(int widthTwips, int heightTwips);

private:
    QString m_caption;
    bool m_changed = false;
    QList<QPointer<QObject>> m_selection;
};

// A control of a page made with its constructor arguments (caption first, where it has one), named
// and placed at a position given in twips.
template <typename W, typename... Args>
W* PlaceTwips(QWidget* parent, const char* name, int left, int top, int width, int height, Args&&... args)
{
    auto* widget = new W(std::forward<Args>(args)..., parent);
    widget->setObjectName(QString::fromLatin1(name));
    widget->setGeometry(TwipsRect(left, top, width, height));
    return widget;
}

// The design environment's property sheet: one tab per page, OK, Cancel and Apply. Apply (and OK)
// calls ApplyChanges on the changed pages. While the sheet lives, the selected controls of the
// system's own kind run in design mode (ambient user mode off), so their refusals show as boxes.
class PropertySheet : public QDialog
{
    Q_OBJECT

public:
    PropertySheet(const QList<QObject*>& selection, const QList<PropertyPage*>& pages, QWidget* parent = nullptr);
    ~PropertySheet() override;

    QTabWidget* tabs() const { return m_tabs; }
    QPushButton* applyButton() const { return m_apply; }
    void Apply();

private:
    void UpdateApply();

    QList<QObject*> m_selection;
    QList<PropertyPage*> m_pages;
    QList<QPair<QPointer<QObject>, bool>> m_savedModes;  // controls may go before the sheet
    QTabWidget* m_tabs;
    QPushButton* m_apply;
};
