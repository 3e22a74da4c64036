#pragma once
#include <QWidget>

class QToolButton;

// A pair of small arrow buttons, up above down, beside a number box. It keeps no value of its
// own: the box's owner reacts to the two arrows.
class UpDownArrows : public QWidget
{
    Q_OBJECT

public:
    explicit UpDownArrows(QWidget* parent = nullptr);

    QSize sizeHint() const override;

    QToolButton* UpButton() const { return m_up; }
    QToolButton* DownButton() const { return m_down; }

signals:
    void UpClick();
    void DownClick();

private:
    QToolButton* m_up;
    QToolButton* m_down;
};
