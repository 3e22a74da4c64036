#pragma once
// Answers the next folder picker ("Select Folder") as a user does: a click on the folder in the
// full tree and a click on OK, or a click on Cancel.
#include <QPushButton>
#include <QLineEdit>
#include <QStringList>
#include <QTest>
#include <QTreeWidget>
#include <functional>
#include <gtest/gtest.h>

#include "controls/OutlookFolderView.h"
#include "controls/dlgFindFolder.h"
#include "platform/win/Win32.h"
#include "testing/DialogAnswerer.h"
#include "testing/UserInput.h"

// Expects the next folder picker. A path ("\\Store\Inbox\Sub") is clicked in the full tree (its
// parents expanded on the way), beforeOk runs on the dialog (to delete the folder meanwhile, say),
// and OK is clicked; an empty path clicks Cancel. When opened is given, it receives what the picker
// showed on opening: its search text, or else the folder it had selected ("" for neither).
inline void AnswerFolderPicker(DialogAnswerer& boxes, const QString& path,
                               std::function<void(dlgFindFolder&)> beforeOk = {}, QStringList* opened = nullptr)
{
    boxes.dialog<dlgFindFolder>([=](dlgFindFolder& d) {
        if (opened)
            opened->append(!d.txtSearch->text().isEmpty() ? d.txtSearch->text()
                                                          : d.OutlookFolderView1->GetSelectedFolderPath());
        if (path.isEmpty()) {
            UserInput::Click(d.CancelButton);
            return;
        }
        auto* tree = d.OutlookFolderView1->Tree()
                         ? qobject_cast<QTreeWidget*>(Win::WidgetFromHandle(d.OutlookFolderView1->Tree()->hWnd()))
                         : nullptr;
        QTreeWidgetItem* item = nullptr;
        QString at = path.startsWith(QStringLiteral("\\\\")) ? path.mid(2) : path;
        for (const QString& name : at.split(u'\\')) {
            QTreeWidgetItem* next = nullptr;
            const int count = item ? item->childCount() : (tree ? tree->topLevelItemCount() : 0);
            for (int i = 0; i < count && !next; ++i) {
                QTreeWidgetItem* child = item ? item->child(i) : tree->topLevelItem(i);
                if (child->text(0) == name)
                    next = child;
            }
            if (!next) {
                ADD_FAILURE() << "the folder picker shows no " << path.toStdString();
                UserInput::Click(d.CancelButton);
                return;
            }
            if (item)
                item->setExpanded(true);
            item = next;
        }
        UserInput::ClickItem(tree, item);
        EXPECT_EQ(d.OutlookFolderView1->GetSelectedFolderPath(), path);
        if (beforeOk)
            beforeOk(d);
        UserInput::Click(d.OKButton);
    });
}
