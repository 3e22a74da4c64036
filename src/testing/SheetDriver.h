#pragma once
#include <QListWidget>
#include <QTest>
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

// A click near the left edge, where a check box or option button has its box.
inline void Click(QWidget* sheet, const char* name)
{
    QWidget* widget = Child<QWidget>(sheet, name);
    QTest::mouseClick(widget, Qt::LeftButton, {}, QPoint(6, widget->height() / 2));
}

// A click on a row of a list box.
inline void ClickRow(QWidget* sheet, const char* list, int row)
{
    auto* box = Child<QListWidget>(sheet, list);
    QListWidgetItem* item = box->item(row);
    ASSERT_NE(item, nullptr) << list << " row " << row;
    QTest::mouseClick(box->viewport(), Qt::LeftButton, {}, box->visualItemRect(item).center());
}
