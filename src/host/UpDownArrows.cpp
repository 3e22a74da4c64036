/*
 * Lays out two arrow buttons and turns both their clicks and the buddy box's Up and Down keys into
 * the same two signals. SetBuddy installs this widget as the box's event filter, so eventFilter
 * sees the keys before the box does. No number is kept or changed here; whoever connects to
 * UpClick and DownClick does the stepping.
 */
#include "host/UpDownArrows.h"

#include <QKeyEvent>
#include <QToolButton>
#include <QVBoxLayout>

UpDownArrows::UpDownArrows(QWidget* parent) : QWidget(parent)
{
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    auto makeArrow = [&](Qt::ArrowType arrow, const char* name) {
        auto* button = new QToolButton(this);
        button->setObjectName(QString::fromLatin1(name));
        button->setArrowType(arrow);
        button->setAutoRepeat(true);  // held down, the arrow keeps stepping
        button->setFocusPolicy(Qt::NoFocus);
        button->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Expanding);
        button->setFixedWidth(16);
        column->addWidget(button);
        return button;
    };
    m_up = makeArrow(Qt::UpArrow, "Up");
    m_down = makeArrow(Qt::DownArrow, "Down");
    connect(m_up, &QToolButton::clicked, this, &UpDownArrows::UpClick);
    connect(m_down, &QToolButton::clicked, this, &UpDownArrows::DownClick);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

QSize UpDownArrows::sizeHint() const { return {16, 24}; }

void UpDownArrows::SetBuddy(QWidget* box)
{
    // The old box must lose the filter, or its keys would still pass through here. A null box just
    // ends the pairing.
    if (m_buddy)
        m_buddy->removeEventFilter(this);
    m_buddy = box;
    if (box)
        box->installEventFilter(this);
}

bool UpDownArrows::eventFilter(QObject* watched, QEvent* event)
{
    // Only the bare arrows step: with a modifier the key stays the box's. A key held down repeats,
    // as a held arrow button does.
    if (watched == m_buddy && event->type() == QEvent::KeyPress && isEnabled()) {
        const auto* key = static_cast<QKeyEvent*>(event);
        // The keypad flag is masked out, so keypad arrows step too, while Shift+Up keeps its Shift
        // bit and goes to the box.
        if ((key->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier) {
            if (key->key() == Qt::Key_Up) {
                emit UpClick();
                // True stops the key here, so the box does not also act on it.
                return true;
            }
            if (key->key() == Qt::Key_Down) {
                emit DownClick();
                return true;
            }
        }
    }
    return QWidget::eventFilter(watched, event);
}
