/*
 * Shows a value as the width of a picture label. SetBar, SetPicture and ReadProperties choose the
 * picture through SelectBarPicture, which copies it from hidden labels that serve as storage or
 * from m_custom; SetValue and a resize set the width through Draw. The two steps are independent,
 * so a new picture keeps the current width. A new Min or Max is stored at once and reaches the bar
 * at the next Draw.
 */
#include "controls/sProgbar.h"

#include <QLabel>
#include <QPainter>
#include <QResizeEvent>
#include <cmath>

namespace {

// The rectangle round the control, drawn in the line style of the border.
class BorderShape : public QWidget
{
public:
    explicit BorderShape(QWidget* parent) : QWidget(parent)
    {
        // Clicks go through to the control beneath, and with no background painted the bar stays
        // visible inside the border.
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setAttribute(Qt::WA_NoSystemBackground);
    }
    void SetStyle(int32_t style)
    {
        m_style = style;
        update();
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        // Indexed by the border style; 0 and numbers outside the table draw nothing.
        static constexpr Qt::PenStyle kStyles[] = {Qt::NoPen,          Qt::SolidLine,      Qt::DashLine, Qt::DotLine,
                                                   Qt::DashDotLine,    Qt::DashDotDotLine, Qt::SolidLine};
        if (m_style <= 0 || m_style >= static_cast<int32_t>(std::size(kStyles)))
            return;
        QPainter painter(this);
        painter.setPen(QPen(palette().color(QPalette::WindowText), 1, kStyles[m_style]));
        // A one-pixel outline extends one pixel past the rectangle's width and height, so without
        // the -1 the right and bottom lines would fall outside the widget.
        painter.drawRect(rect().adjusted(0, 0, -1, -1));
    }

private:
    int32_t m_style = 1;
};

QLabel* MakeImage(const char* name, QWidget* parent)
{
    auto* image = new QLabel(parent);
    image->setObjectName(QString::fromLatin1(name));
    // Lets the label stretch its picture to its own size, which is what makes the bar grow.
    image->setScaledContents(true);
    return image;
}

}  // namespace

QPixmap sProgbar::BarPicture(int32_t bar)
{
    struct Shades
    {
        QColor bottom, top;
    };
    // In the order of the Bars values, which index it.
    static const Shades kShades[] = {
        {QColor(0x89, 0x14, 0x00), QColor(0xFF, 0x00, 0x31)},  // red
        {QColor(0x00, 0x89, 0x38), QColor(0x00, 0xFF, 0x13)},  // green
        {QColor(0x00, 0x05, 0x89), QColor(0x00, 0x60, 0xFF)},  // blue
    };
    if (bar < 0 || bar > 2)
        return {};
    const Shades& s = kShades[bar];
    QImage image(16, 32, QImage::Format_RGB888);
    for (int band = 0; band < 32; ++band) {
        // Dividing by 31 lets both ends be reached: the red bar runs from (255, 0, 49) in band 0
        // to (137, 20, 0) in band 31.
        const double t = band / 31.0;  // 0 at the top band, 1 at the bottom one
        const QColor colour(static_cast<int>(std::lround(s.top.red() + (s.bottom.red() - s.top.red()) * t)),
                            static_cast<int>(std::lround(s.top.green() + (s.bottom.green() - s.top.green()) * t)),
                            static_cast<int>(std::lround(s.top.blue() + (s.bottom.blue() - s.top.blue()) * t)));
        for (int x = 0; x < 16; ++x)
            image.setPixelColor(x, band, colour);
    }
    return QPixmap::fromImage(image);
}

sProgbar::sProgbar(QWidget* parent) : ActiveXControl(parent)
{
    imgBar = MakeImage("imgBar", this);
    // The picture holders stay outside the visible area.
    imgRed = MakeImage("imgRed", this);
    imgGreen = MakeImage("imgGreen", this);
    imgBlue = MakeImage("imgBlue", this);
    imgCustom = MakeImage("imgCustom", this);
    imgRed->setPixmap(BarPicture(Red));
    imgGreen->setPixmap(BarPicture(Green));
    imgBlue->setPixmap(BarPicture(Blue));
    imgCustom->setPixmap(BarPicture(Blue));
    for (QLabel* holder : {imgRed, imgGreen, imgBlue, imgCustom}) {
        holder->setGeometry(-100, -100, 16, 32);
        holder->hide();
    }
    imgBar->setPixmap(BarPicture(Blue));
    imgBar->setGeometry(0, 0, 0, 0);
    shpBorder = new BorderShape(this);
    shpBorder->setObjectName(QStringLiteral("shpBorder"));
    shpBorder->raise();
}

void sProgbar::SelectBarPicture()
{
    switch (m_bar) {
    case Blue: imgBar->setPixmap(imgBlue->pixmap()); break;
    case Green: imgBar->setPixmap(imgGreen->pixmap()); break;
    case Red: imgBar->setPixmap(imgRed->pixmap()); break;
    case Custom:
        // Without a picture of its own the bar keeps the one it shows.
        if (!m_custom.isNull())
            imgBar->setPixmap(m_custom);
        break;
    default: break;
    }
}

void sProgbar::Draw()
{
    // A reversed range or a value below Min has no usable proportion; bar and border keep their
    // last geometry.
    if (m_min > m_max || m_value < m_min)
        return;
    // Equal limits give an empty bar, as the division would be by zero. In a control 200 pixels
    // wide with limits 0 and 100, a value of 25 gives 0.25 and a bar of 50 pixels.
    const double fraction = m_max == m_min ? 0.0 : (double(m_value) - m_min) / (double(m_max) - m_min);
    imgBar->setGeometry(0, 0, static_cast<int>(std::lround(width() * fraction)), height());
    shpBorder->setGeometry(0, 0, width(), height());
}

void sProgbar::SetPicture(const QPixmap& NewPicture)
{
    m_custom = NewPicture;
    imgCustom->setPixmap(NewPicture);
    // The name under which WriteProperties stores the picture, not the name of the Qt property.
    NotifyPropertyChanged(QStringLiteral("Image"));
    SelectBarPicture();
}

void sProgbar::SetBar(int32_t newBar)
{
    m_bar = newBar;
    NotifyPropertyChanged(QStringLiteral("Bar"));
    SelectBarPicture();
}

void sProgbar::SetBorderStyle(int32_t newBorder)
{
    m_borderStyle = newBorder;
    NotifyPropertyChanged(QStringLiteral("Border"));
    static_cast<BorderShape*>(shpBorder)->SetStyle(newBorder);
}

void sProgbar::SetMax(float newMax)
{
    m_max = newMax;
    NotifyPropertyChanged(QStringLiteral("Max"));
}

void sProgbar::SetMin(float newMin)
{
    m_min = newMin;
    NotifyPropertyChanged(QStringLiteral("Min"));
}

void sProgbar::SetValue(float newVal)
{
    m_value = newVal;
    NotifyPropertyChanged(QStringLiteral("Value"));
    Draw();
}

void sProgbar::resizeEvent(QResizeEvent* event)
{
    ActiveXControl::resizeEvent(event);
    Draw();
}

void sProgbar::ReadProperties(const PropertyBag& bag)
{
    // The fields are set directly and not through the setters, so loading sends no change notices.
    m_max = bag.ReadProperty(QStringLiteral("Max"), 100.0f).toFloat();
    m_min = bag.ReadProperty(QStringLiteral("Min"), 0.0f).toFloat();
    m_value = bag.ReadProperty(QStringLiteral("Value"), 50.0f).toFloat();
    m_borderStyle = bag.ReadProperty(QStringLiteral("Border"), 1).toInt();
    m_bar = bag.ReadProperty(QStringLiteral("Bar"), 0).toInt();
    m_custom = bag.ReadProperty(QStringLiteral("Image")).value<QPixmap>();
    imgCustom->setPixmap(m_custom);
    static_cast<BorderShape*>(shpBorder)->SetStyle(m_borderStyle);
    SelectBarPicture();
}

void sProgbar::WriteProperties(PropertyBag& bag) const
{
    // The defaults repeat those in ReadProperties and must stay equal to them, or an entry missing
    // from the bag would be read back as another value.
    bag.WriteProperty(QStringLiteral("Max"), m_max, 100.0f);
    bag.WriteProperty(QStringLiteral("Min"), m_min, 0.0f);
    bag.WriteProperty(QStringLiteral("Value"), m_value, 50.0f);
    bag.WriteProperty(QStringLiteral("Border"), m_borderStyle, 1);
    bag.WriteProperty(QStringLiteral("Bar"), m_bar, 0);
    if (!m_custom.isNull())  // no picture: nothing written
        bag.WriteProperty(QStringLiteral("Image"), QVariant::fromValue(m_custom));
}
