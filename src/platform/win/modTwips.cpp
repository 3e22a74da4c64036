/*
 * Works out how many twips a screen pixel spans on each axis; the first answer is kept, so a
 * screen must be known by then.
 */
#include "platform/win/modTwips.h"

#include <QGuiApplication>
#include <QScreen>
#include <cmath>

namespace {

// 96 dpi gives 1440 / 96 = 15, and 144 dpi gives 10.
int FromDpi(double dpi)
{
    return dpi > 0 ? std::max(1, static_cast<int>(std::lround(1440.0 / dpi))) : kTwipsPerPixel;
}

}  // namespace

int ScreenTwipsPerPixelX()
{
    static const int twips = FromDpi(QGuiApplication::primaryScreen() ? QGuiApplication::primaryScreen()->logicalDotsPerInchX() : 0);
    return twips;
}

int ScreenTwipsPerPixelY()
{
    static const int twips = FromDpi(QGuiApplication::primaryScreen() ? QGuiApplication::primaryScreen()->logicalDotsPerInchY() : 0);
    return twips;
}
