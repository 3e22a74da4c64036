#include "core/modWindowHelpers.h"

#include "core/CoreHooks.h"
#include "core/Hooks.h"
#include "core/modAPI.h"
#include "core/modOptions.h"
#include "platform/err/Err.h"
#include "platform/win/WindowOwner.h"

#include <QEvent>
#include <QFontDatabase>
#include <QApplication>
#include <QLabel>
#include <QMetaProperty>
#include <QPointer>
#include <QStatusBar>
#include <QWidget>
#include <limits>

ISplashWindow* gSplash = nullptr;
bool gSplashShown = false;

namespace {

constexpr int kTwipsPerPixel = 15;

// The window of gSplash; cleared with gSplash if something else destroys the window.
QPointer<QWidget>& splashWindow()
{
    static QPointer<QWidget> window;
    return window;
}

// Sets a declared property of the control when it has one (a dynamic one is never made).
void setDeclaredProperty(QWidget* control, const char* name, const QVariant& value)
{
    if (control->metaObject()->indexOfProperty(name) >= 0)
        control->setProperty(name, value);
}

QString placementSection(const QWidget* form) { return QStringLiteral("View-") + form->objectName(); }

// The frame around a window's client area; empty while the window system has not framed it (a
// window not yet shown, or one without a frame).
QSize frameExtra(const QWidget* form)
{
    return form->frameGeometry().size() - form->size();
}

// Gives a window the outer size saved for it once its frame is known, which is only after it is
// shown (and, under some window managers, a little later). Goes when it has done so, or when the
// window is hidden without ever being framed.
class OuterSizeOnceFramed : public QObject
{
public:
    static constexpr const char* kName = "outerSizeOnceFramed";

    // Replaces the size an earlier restore left waiting.
    OuterSizeOnceFramed(QWidget* form, QSize outer) : QObject(form), m_form(form), m_outer(outer)
    {
        if (auto* earlier = form->findChild<QObject*>(QLatin1String(kName), Qt::FindDirectChildrenOnly)) {
            form->removeEventFilter(earlier);
            delete earlier;
        }
        setObjectName(QLatin1String(kName));
        form->installEventFilter(this);
    }

    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (watched != m_form)
            return false;
        switch (event->type()) {
        case QEvent::Show:
        case QEvent::Move:
        case QEvent::Resize:
        case QEvent::WindowStateChange:
            break;
        case QEvent::Hide:
            finish();
            return false;
        default:
            return false;
        }
        const QSize extra = frameExtra(m_form);
        if (!m_form->isVisible() || extra.isNull())
            return false;
        finish();
        if (!(m_form->windowState() & (Qt::WindowMaximized | Qt::WindowFullScreen)))
            m_form->resize(qMax(1, m_outer.width() - extra.width()), qMax(1, m_outer.height() - extra.height()));
        return false;
    }

private:
    void finish()
    {
        m_form->removeEventFilter(this);
        deleteLater();
    }

    QWidget* m_form;
    QSize m_outer;
};

}  // namespace

void ShowSplash()
{
    if (gSplashShown)
        return;
    QCoreApplication::processEvents();
    ISplashWindow* made = hooks<CoreHooks>().CreateSplash();
    if (!made) {
        Err::Clear();
        return;
    }
    delete gSplash;
    gSplash = made;
    QWidget* window = gSplash->Window();
    splashWindow() = window;
    QObject::connect(window, &QObject::destroyed, [window] {
        if (splashWindow().isNull() || splashWindow() == window) {
            gSplash = nullptr;
            gSplashShown = false;
        }
    });
    SetFormOwnerToOutlook(window);
    window->show();
    window->raise();
    QCoreApplication::processEvents();
    gSplashShown = true;
    Err::Clear();
}

void ShowSplashStatus(const QString& status)
{
    if (gSplash)
        gSplash->ShowStatus(status);
}

void HideSplash()
{
    if (gSplash) {
        ISplashWindow* splash = gSplash;
        gSplash = nullptr;
        splashWindow() = nullptr;
        if (QWidget* window = splash->Window())
            window->hide();
        delete splash;
    }
    gSplashShown = false;
    Err::Clear();
}

void SetOutlookStatusText(const QString& text)
{
    QWidget* bar = FindChildWindowByClass(FindOutlookMainWindow(), QString::fromLatin1(kStatusBarWindowClass));
    if (auto* statusBar = qobject_cast<QStatusBar*>(bar))
        statusBar->showMessage(text);
    else if (auto* label = qobject_cast<QLabel*>(bar))
        label->setText(text);
}

QWidget* FindChildWindowByClass(QWidget* parent, const QString& className)
{
    if (!parent)
        return nullptr;
    for (QObject* child : parent->children()) {
        auto* widget = qobject_cast<QWidget*>(child);
        if (widget && GetWindowClassName(widget).toLower() == className.toLower())
            return widget;
    }
    return nullptr;
}

QString GetWindowClassName(const QWidget* window) { return Win::WindowClassName(window).left(255); }

void ApplyFormFont(QWidget* form)
{
    if (!form)
        return;
    QFont font = form->font();
    font.setFamilies({QStringLiteral("Liberation Sans"), QStringLiteral("Arial"), QStringLiteral("Sans Serif")});
    font.setPointSize(8);
    form->setFont(font);
}

void ApplyViewFont(QWidget* control)
{
    if (!control)
        return;
    CoreHooks& options = hooks<CoreHooks>();
    const QString name = ReadOption(options, kOptionViewFontName);
    bool sizeOk = false;
    const int size = ReadOption(options, kOptionViewFontSize).trimmed().toInt(&sizeOk);
    const bool bold = ReadOption(options, kOptionViewFontBold);
    const bool italic = ReadOption(options, kOptionViewFontItalic);

    QFont font = control->font();
    // A face that is not installed gives way to the system's interface font.
    const QString face = QFontDatabase::hasFamily(name) ? name : QFontDatabase::systemFont(QFontDatabase::GeneralFont).family();
    font.setFamily(face);
    if (sizeOk && size > 0)
        font.setPointSize(size);
    font.setBold(bold);
    font.setItalic(italic);
    control->setFont(font);
    // Controls that draw their own text keep the font in properties of their own.
    setDeclaredProperty(control, "FontName", face);
    if (sizeOk && size > 0)
        setDeclaredProperty(control, "FontSize", size);
    setDeclaredProperty(control, "FontBold", bold);
    setDeclaredProperty(control, "FontItalic", italic);
    Err::Clear();
}

void SaveWindowPlacement(QWidget* form)
{
    if (!form)
        return;
    CoreHooks& store = hooks<CoreHooks>();
    const QString section = placementSection(form);
    const QRect frame = form->frameGeometry();
    store.SaveOption(section, QStringLiteral("Left"), QString::number(frame.x() * kTwipsPerPixel));
    store.SaveOption(section, QStringLiteral("Top"), QString::number(frame.y() * kTwipsPerPixel));
    store.SaveOption(section, QStringLiteral("Width"), QString::number(frame.width() * kTwipsPerPixel));
    store.SaveOption(section, QStringLiteral("Height"), QString::number(frame.height() * kTwipsPerPixel));
    store.SaveOptionBoolean(section, QStringLiteral("Maximised"), form->isMaximized());
    Err::Clear();
}

void RestoreWindowPlacement(QWidget* form)
{
    if (!form)
        return;
    const QString section = placementSection(form);
    const QRect frame = form->frameGeometry();
    int values[4] = {frame.x() * kTwipsPerPixel, frame.y() * kTwipsPerPixel, frame.width() * kTwipsPerPixel,
                     frame.height() * kTwipsPerPixel};
    static const char* const names[4] = {"Left", "Top", "Width", "Height"};
    for (int i = 0; i < 4; ++i) {
        const QString text = hooks<CoreHooks>().ReadOption(section, QString::fromLatin1(names[i]), QString::number(values[i]));
        bool ok = false;
        const int value = text.trimmed().toInt(&ok);
        if (!ok || value < std::numeric_limits<int16_t>::min() || value > std::numeric_limits<int16_t>::max())
            continue;  // this one stays as it was; the next is still read
        values[i] = value;
    }
    form->move(values[0] / kTwipsPerPixel, values[1] / kTwipsPerPixel);
    // The saved size is the outer one: take off the frame around the client area. Before the
    // window is framed its size is a first guess, put right once the frame is known.
    const QSize outer(values[2] / kTwipsPerPixel, values[3] / kTwipsPerPixel);
    const QSize extra = frameExtra(form);
    form->resize(qMax(1, outer.width() - extra.width()), qMax(1, outer.height() - extra.height()));
    if (extra.isNull() && !form->isVisible() && form->isWindow())
        new OuterSizeOnceFramed(form, outer);
    if (hooks<CoreHooks>().ReadBooleanOption(section, QStringLiteral("Maximised"), false))
        form->setWindowState(form->windowState() | Qt::WindowMaximized);
    Err::Clear();
}
