#pragma once
#include "core/modWindowHelpers.h"

#include <QDialog>

class QFrame;
class QLabel;

// The start-up splash: the product's picture and one line of progress text. Made, fed and closed
// through the core's ShowSplash, ShowSplashStatus and HideSplash.
class dlgInitSplash : public QDialog, public ISplashWindow
{
    Q_OBJECT

public:
    explicit dlgInitSplash(QWidget* parent = nullptr);
    ~dlgInitSplash() override;

    QWidget* Window() override { return this; }
    // Shows the text and paints it before returning, letting pending events run.
    void ShowStatus(const QString& status) override;
    QLabel* StatusLabel() override { return lblStatus; }

    // The splash picture, drawn for the product.
    static QPixmap SplashPicture(const QSize& size);

private:
    QLabel* Picture1;
    QFrame* Frame1;
    QLabel* lblStatus;
    QWidget* m_previousOwner = nullptr;
};
