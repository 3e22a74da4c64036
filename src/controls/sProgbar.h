#pragma once
#include <QPixmap>
#include <cstdint>

#include "platform/win/ActiveXControl.h"

class QLabel;

// A progress bar drawn with a stretched picture: a red, green or blue shaded bar, or a picture of
// the host's choice, fills the control from the left in proportion to Value between Min and Max,
// inside an optional border. It has no events.
class sProgbar : public ActiveXControl
{
    Q_OBJECT
    Q_PROPERTY(QPixmap Picture READ Picture WRITE SetPicture)
    Q_PROPERTY(int32_t Bar READ Bar WRITE SetBar)
    Q_PROPERTY(int32_t BorderStyle READ BorderStyle WRITE SetBorderStyle)
    Q_PROPERTY(float Max READ Max WRITE SetMax)
    Q_PROPERTY(float Min READ Min WRITE SetMin)
    Q_PROPERTY(float Value READ Value WRITE SetValue)

public:
    enum Bars { Red = 0, Green = 1, Blue = 2, Custom = 3 };

    explicit sProgbar(QWidget* parent = nullptr);

    // The built-in bar pictures: 16 x 32, 32 one-pixel bands from a bright shade at the top to a
    // dark one at the bottom.
    static QPixmap BarPicture(int32_t bar);

    QPixmap Picture() const { return m_custom; }
    void SetPicture(const QPixmap& NewPicture);
    int32_t Bar() const { return m_bar; }
    void SetBar(int32_t newBar);
    // 0 none, 1 solid, 2 dash, 3 dot, 4 dash-dot, 5 dash-dot-dot, 6 solid inside.
    int32_t BorderStyle() const { return m_borderStyle; }
    void SetBorderStyle(int32_t newBorder);
    float Max() const { return m_max; }
    void SetMax(float newMax);
    float Min() const { return m_min; }
    void SetMin(float newMin);
    float Value() const { return m_value; }
    void SetValue(float newVal);

    void ReadProperties(const PropertyBag& bag) override;
    void WriteProperties(PropertyBag& bag) const override;

    // The constituent controls, for the host and tests.
    QLabel* imgBar;
    QLabel* imgRed;
    QLabel* imgGreen;
    QLabel* imgBlue;
    QLabel* imgCustom;
    QWidget* shpBorder;

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void SelectBarPicture();
    void Draw();

    QPixmap m_custom;
    int32_t m_bar = Red;
    int32_t m_borderStyle = 1;
    float m_max = 100;
    float m_min = 0;
    float m_value = 50;
};
