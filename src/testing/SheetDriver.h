#pragma once
#include "testing/UserInput.h"

#include <QListWidget>
#include <QWidget>
#include <gtest/gtest.h>

// Finding and clicking the controls of a property sheet's pages by name, as a user would.

template <typename W>
W* Child(QWidget* sheet, const char* name)
{
    auto* widget = sheet->findChild<W*>(QString::fromLatin1(name));
    EXPECT_NE(widget, nullptr) << name;
    return widget;
}

// A click where a user presses the control: a check box's or option button's box, else its middle.
inline void Click(QWidget* sheet, const char* name)
{
    UserInput::Click(sheet, name);
}

// A click on a row of a list box.
inline void ClickRow(QWidget* sheet, const char* list, int row)
{
    auto* box = Child<QListWidget>(sheet, list);
    ASSERT_NE(box, nullptr);
    QListWidgetItem* item = box->item(row);
    ASSERT_NE(item, nullptr) << list << " row " << row;
    UserInput::ClickItem(box, box->indexFromItem(item));
}
