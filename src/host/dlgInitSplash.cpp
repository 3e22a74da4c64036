/*
 * Builds a small fixed-size window in code, a drawn picture above a framed status line, and
 * repaints that line on demand while start-up work holds the thread. The constructor makes the
 * widgets, then ties the window to Outlook's and keeps what that call returned; the destructor
 * passes the same value back. ShowStatus can be called repeatedly between the two.
 */
#include "host/dlgInitSplash.h"

#include "core/modAPI.h"
#include "platform/err/Err.h"

#include <QApplication>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

dlgInitSplash::dlgInitSplash(QWidget* parent) : QDialog(parent)
{
    Err::Attempt guard;
    setObjectName(QStringLiteral("dlgInitSplash"));
    setWindowTitle(QStringLiteral("Initialising Ostrel"));
    setModal(false);
    setAutoFillBackground(true);
    QPalette grey = palette();
    grey.setColor(QPalette::Window, QColor(0xD4, 0xD0, 0xC8));  // light grey
    setPalette(grey);

    Picture1 = new QLabel(this);
    Picture1->setObjectName(QStringLiteral("Picture1"));
    Picture1->setPixmap(SplashPicture(QSize(360, 140)));
    Picture1->setFixedSize(360, 140);

    Frame1 = new QFrame(this);
    Frame1->setObjectName(QStringLiteral("Frame1"));
    Frame1->setFrameShape(QFrame::Box);
    Frame1->setFrameShadow(QFrame::Sunken);
    lblStatus = new QLabel(QStringLiteral("Initialising Rules Engine..."), Frame1);
    lblStatus->setObjectName(QStringLiteral("lblStatus"));
    lblStatus->setMinimumWidth(330);
    auto* frameLayout = new QHBoxLayout(Frame1);
    frameLayout->setContentsMargins(8, 6, 8, 6);
    frameLayout->addWidget(lblStatus);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(12, 12, 12, 12);
    layout->setSpacing(10);
    layout->addWidget(Picture1);
    layout->addWidget(Frame1);
    // The window follows its size hint, so a status text wider than the 330-pixel minimum widens
    // the window instead of being cut.
    layout->setSizeConstraint(QLayout::SetFixedSize);

    m_previousOwner = SetFormOwnerToOutlook(this);
}

dlgInitSplash::~dlgInitSplash()
{
    Err::Attempt guard;
    RestoreFormOwner(this, m_previousOwner);
}

void dlgInitSplash::ShowStatus(const QString& status)
{
    Err::Attempt guard;
    lblStatus->setText(status);
    // setText merely schedules a paint, while repaint draws at once, so the text shows even if the
    // caller goes straight back to long work.
    lblStatus->repaint();
    repaint();
    // Queued slots and timers can run inside this call, so callers must be ready for re-entry.
    QCoreApplication::processEvents();
}

QPixmap dlgInitSplash::SplashPicture(const QSize& size)
{
    QPixmap picture(size);
    QPainter p(&picture);
    p.setRenderHint(QPainter::Antialiasing);
    QLinearGradient sky(0, 0, size.width(), size.height());
    sky.setColorAt(0, QColor(0x1F, 0x4E, 0x79));
    sky.setColorAt(1, QColor(0x5B, 0x9B, 0xD5));
    // A new pixmap starts with undefined content; this fill has to cover all of it before anything
    // is drawn on top.
    p.fillRect(picture.rect(), sky);

    // An envelope with a sorting arrow.
    const QRectF envelope(24, 34, 96, 66);
    p.setPen(QPen(Qt::white, 3));
    p.setBrush(QColor(255, 255, 255, 40));
    p.drawRoundedRect(envelope, 4, 4);
    QPainterPath flap;
    flap.moveTo(envelope.topLeft());
    // The tip of the flap lies at (72, 72): 24 + 96 / 2 across and 34 + 38 down, 28 above the
    // envelope's bottom edge.
    flap.lineTo(envelope.center().x(), envelope.top() + 38);
    flap.lineTo(envelope.topRight());
    p.setBrush(Qt::NoBrush);
    p.drawPath(flap);

    p.setPen(Qt::white);
    QFont title = p.font();
    title.setPointSize(30);
    title.setBold(true);
    p.setFont(title);
    // At the constructor's width of 360 the text box is 210 wide and ends at 350, leaving 10
    // pixels on the right.
    p.drawText(QRect(140, 26, size.width() - 150, 54), Qt::AlignLeft | Qt::AlignVCenter, QStringLiteral("Ostrel"));
    QFont sub = p.font();
    sub.setPointSize(11);
    sub.setBold(false);
    p.setFont(sub);
    p.drawText(QRect(142, 82, size.width() - 150, 24), Qt::AlignLeft | Qt::AlignVCenter,
               QStringLiteral("Rules and junk-mail filtering"));
    return picture;
}
