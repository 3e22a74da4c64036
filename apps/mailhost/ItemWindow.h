#pragma once
#include <QDialog>

#include "platform/outlook/OutlookTypes.h"

class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;

// The client's window for one item: a plain message window with its subject, To line and body,
// where a message is read and a template written. "Save and Close" writes what was changed and
// closes; closing a window with unsaved changes asks whether to save them first. The item's own
// Close (olSave or olDiscard) closes the window without asking, as it closes an inspector.
class ItemWindow : public QDialog
{
    Q_OBJECT

public:
    explicit ItemWindow(const Outlook::ItemPtr& item, QWidget* parent = nullptr);
    ~ItemWindow() override;

    const Outlook::ItemPtr& item() const { return m_item; }
    // True when a field differs from what was read from the item.
    bool modified() const;
    // Writes the changed fields into the item and saves it. False, with a box saying why, when the
    // item could not be saved (moved or deleted meanwhile, say); the window then stays open.
    bool save();
    // Closes the window without saving or asking (the item was closed through the object model).
    void closeQuietly();

    void reject() override;

private:
    void load();
    // Asks about unsaved changes; false when the user chose to stay in the window.
    bool mayClose();

    Outlook::ItemPtr m_item;
    QLabel* m_from;
    QLabel* m_received;
    QLineEdit* m_to;
    QLineEdit* m_subject;
    QPlainTextEdit* m_body;
    QPushButton* m_saveClose;
    QString m_readTo, m_readSubject, m_readBody;
    bool m_quiet = false;
};
