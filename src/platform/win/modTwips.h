#pragma once
#include <QRect>

// Window layouts are given in twips; the screen has 15 twips to a pixel.
inline constexpr int kTwipsPerPixel = 15;

inline int Twips(int twips)
{
    return twips / kTwipsPerPixel;
}

inline QRect TwipsRect(int left, int top, int width, int height)
{
    return QRect(Twips(left), Twips(top), Twips(width), Twips(height));
}

inline int PixelsToTwips(int pixels)
{
    return pixels * kTwipsPerPixel;
}

// A length in twips as whole pixels, rounded to the nearest.
inline int TwipsToPixelsRounded(double twips)
{
    return static_cast<int>(twips / kTwipsPerPixel + (twips >= 0 ? 0.5 : -0.5));
}

// The screen's twips per pixel across and down (1440 / the logical dots per inch), read once;
// 15 when no screen is known.
int ScreenTwipsPerPixelX();
int ScreenTwipsPerPixelY();
