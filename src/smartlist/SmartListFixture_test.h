#pragma once
#include <QHash>
#include <QImage>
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

// The colour most of an area of an image has.
inline QRgb Ground(const QImage& image, const QRect& area)
{
    QHash<QRgb, int> counts;
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x)
            ++counts[image.pixel(x, y)];
    QRgb ground = 0;
    int most = -1;
    for (auto it = counts.cbegin(); it != counts.cend(); ++it)
        if (it.value() > most)
            ground = it.key(), most = it.value();
    return ground;
}

// The part of an image inside area that differs from its ground: the ink of what is written
// there, cut to its bounding box.
inline QImage Ink(const QImage& image, const QRect& area)
{
    const QRgb ground = Ground(image, area);
    QRect inked;
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x)
            if (image.pixel(x, y) != ground)
                inked |= QRect(x, y, 1, 1);
    return inked.isNull() ? QImage() : image.copy(inked);
}
