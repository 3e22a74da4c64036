#pragma once
#include <QFont>
#include <QHash>
#include <QPointer>
#include <QString>
#include <cstdint>
#include <memory>

#include "controls/CTreeViewCtl.h"
#include "controls/modWvSubclass.h"
#include "platform/win/ActiveXControl.h"
#include "store/clsFolderCache.h"

// The mail client's folders as the folder cache holds them, in a tree view with the client's own
// folder icons: the whole hierarchy (stores at the top, each folder under its parent) or, given a
// search text, a flat list of the folders whose names contain it. Selecting or double-clicking a
// folder raises an event with its full path; a folder can be selected by path.
//
// The tree is a child window of the control, made through the tree-view wrapper; the control hooks
// its own window to receive the tree's notifications. It rebuilds itself, with the arguments of
// its last build, when the cache reports a new folder.
class OutlookFolderView : public ActiveXControl, public IMessageTarget
{
    Q_OBJECT
    Q_PROPERTY(uint32_t BackColor READ BackColor WRITE SetBackColor)
    Q_PROPERTY(uint32_t ForeColor READ ForeColor WRITE SetForeColor)
    Q_PROPERTY(bool enabled READ EnabledFlag WRITE SetEnabledFlag)
    Q_PROPERTY(QFont Font READ Font WRITE SetFont)
    Q_PROPERTY(int16_t BackStyle READ BackStyle WRITE SetBackStyle)
    Q_PROPERTY(int16_t BorderStyle READ BorderStyle WRITE SetBorderStyle)
    Q_PROPERTY(QString SelectedFolder READ SelectedFolder WRITE SetSelectedFolder)
    Q_PROPERTY(QObject* FolderCache READ FolderCacheObject WRITE SetFolderCacheObject)

public:
    static constexpr const char* kProgId = "Ostrel.OutlookFolderView";
    static constexpr int32_t kPlaceholderIcon = 56;

    explicit OutlookFolderView(QWidget* parent = nullptr);
    ~OutlookFolderView() override;

    uint32_t BackColor() const { return m_backColor; }
    void SetBackColor(uint32_t colour);
    uint32_t ForeColor() const { return m_foreColor; }
    void SetForeColor(uint32_t colour);
    bool EnabledFlag() const { return m_enabled; }
    void SetEnabledFlag(bool enabled);
    QFont Font() const { return font(); }
    void SetFont(const QFont& newFont);
    int16_t BackStyle() const { return m_backStyle; }
    void SetBackStyle(int16_t style);
    int16_t BorderStyle() const { return m_borderStyle; }
    void SetBorderStyle(int16_t style);
    QString SelectedFolder() const { return m_selectedFolder; }
    // Always refused: 387 in a design environment, 382 at run time.
    void SetSelectedFolder(const QString& value);
    clsFolderCache* FolderCache() const { return m_cache; }
    void SetFolderCache(clsFolderCache* cache);

    // Does nothing.
    void Refresh() {}
    // Returns an empty value and does nothing else.
    QVariant FindFolder(const QString& sName);
    // Ends the hook on the control's window and destroys the tree; a second call does nothing.
    void Kill();
    // With a cache set: empties the tree and both maps.
    void ClearTree();
    // Fills the tree from the cache (the last build's arguments when RebuildLast).
    void BuildFolderTree(const QString& sFilter = {}, bool bAllMailboxes = false, bool RebuildLast = false);
    // Selects the item of exactly that path, scrolled to the top; false when no item has it.
    bool SelectFolder(const QString& FolderPath);
    // The path of the selected item, "" when none.
    QString GetSelectedFolderPath();
    // The path of the first item listed, "" when none.
    QString FirstFolderPath();

    Win::LRESULT Message(int32_t ID, Win::HWND hWnd, uint32_t uMsg, Win::WPARAM wParam, Win::LPARAM lParam) override;

    void InitProperties() override;
    void ReadProperties(const PropertyBag& bag) override;
    void WriteProperties(PropertyBag& bag) const override;

    // For the host and tests: the tree wrapper (null after Kill) and the number of paths mapped.
    CTreeViewCtl* Tree() const { return m_tree.get(); }
    int32_t MappedPathCount() const { return static_cast<int32_t>(m_pathToItem.size()); }

signals:
    void FolderSelected(const QString& FolderPath);
    void DblClick(const QString& FolderPath);

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    QObject* FolderCacheObject() const;
    void SetFolderCacheObject(QObject* cache);
    Win::LRESULT OnNotify(Win::WPARAM wParam, Win::LPARAM lParam);
    void ClearItems();
    int32_t CountChildren(HTREEITEM item);

    QPointer<clsFolderCache> m_cache;
    bool m_enabled = false;
    std::unique_ptr<CTreeViewCtl> m_tree;
    QString m_selectedFolder = QStringLiteral("0");
    QHash<HTREEITEM, QString> m_itemToPath;
    QHash<QString, HTREEITEM> m_pathToItem;
    QString m_lastFilter;
    bool m_lastAllMailboxes = false;
    uint32_t m_backColor = 0x8000000F;
    uint32_t m_foreColor = 0x80000012;
    int16_t m_backStyle = 1;
    int16_t m_borderStyle = 0;
};
