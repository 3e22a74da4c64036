#pragma once
#include <QLocale>
#include <QWidget>
#include <gtest/gtest.h>

#include "platform/err/Err.h"
#include "smartlist/SmartListBox.h"

// A smart list box at run time in a shown window of 300 x 200 pixels (offscreen), English number
// formats, and no error pending.
class SmartListFixture : public ::testing::Test
{
protected:
    void SetUp() override
    {
        QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
        window = new QWidget;
        window->resize(320, 220);
        box = new SmartListBox(window);
        box->setObjectName(QStringLiteral("slbTest"));
        box->setGeometry(10, 10, 300, 200);
        window->show();
        Err::Clear();
    }
    void TearDown() override
    {
        delete window;
        Err::Clear();
        QLocale::setDefault(QLocale::system());
    }

    QWidget* window = nullptr;
    SmartListBox* box = nullptr;
};
