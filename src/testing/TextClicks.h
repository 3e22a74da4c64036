#pragma once
#include <QAbstractItemView>
#include <QTest>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextEdit>
#include <QTreeWidget>

// Mouse clicks on the text of a text box and on the rows of a tree or list, made as a user makes
// them: on the viewport, at the place where the thing is drawn.

// A left click on the middle of the characters [start, end) of the box's document.
inline void ClickTextRange(QTextEdit* box, int start, int end)
{
    QTextCursor at(box->document());
    at.setPosition((start + end) / 2);
    const QRect where = box->cursorRect(at);
    QTest::mouseClick(box->viewport(), Qt::LeftButton, {}, where.center() + QPoint(1, 0));
}

// A left click on the first place at or after from where text is written; false when it is not
// there.
inline bool ClickText(QTextEdit* box, const QString& text, int from = 0)
{
    const QTextCursor found = box->document()->find(text, from, QTextDocument::FindCaseSensitively);
    if (found.isNull())
        return false;
    ClickTextRange(box, found.selectionStart(), found.selectionEnd());
    return true;
}

// A click on a row of a tree or list view.
inline void ClickItem(QAbstractItemView* view, const QModelIndex& index, Qt::MouseButton button = Qt::LeftButton)
{
    view->scrollTo(index);
    QTest::mouseClick(view->viewport(), button, {}, view->visualRect(index).center());
}

inline void ClickItem(QTreeWidget* view, QTreeWidgetItem* item, Qt::MouseButton button = Qt::LeftButton)
{
    view->scrollToItem(item);
    QTest::mouseClick(view->viewport(), button, {}, view->visualItemRect(item).center());
}
