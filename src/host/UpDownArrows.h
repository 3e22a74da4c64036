#pragma once
#include <QWidget>

class QToolButton;

// A pair of small arrow buttons, up above down, beside a number box. It keeps no value of its
// own: the box's owner reacts to the two arrows. The arrows take no focus; Up and Down pressed in
// the box they stand beside step it as the arrows do.
class UpDownArrows : public QWidget
{
    Q_OBJECT

public:
    explicit UpDownArrows(QWidget* parent = nullptr);

    QSize sizeHint() const override;

    // The box whose Up and Down keys the arrows answer.
    void SetBuddy(QWidget* box);

    QToolButton* UpButton() const { return m_up; }
    QToolButton* DownButton() const { return m_down; }

signals:
    void UpClick();
    void DownClick();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QToolButton* m_up;
    QToolButton* m_down;
    QWidget* m_buddy = nullptr;
};
