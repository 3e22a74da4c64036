/*
 * Builds the About window in code, runs it modally and handles its two actions: starting the
 * system information program and opening the web page. ShowAbout is the short way in; it makes the
 * window on the stack, where the constructor ties it to Outlook's and the destructor undoes that.
 * The System Info button leads to StartSysInfo, which finds the program through GetKeyValue, while
 * clicks on the icon arrive through the event filter.
 */
#include "host/frmAbout.h"

#include <QApplication>
#include <QEvent>
#include <QFileInfo>
#include <QFrame>
#include <QGridLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPushButton>
#include <QStyle>

#include "core/modAPI.h"
#include "core/modGlobals.h"
#include "core/modRegistrySettings.h"
#include "engine/classOstrel.h"
#include "platform/err/Err.h"
#include "platform/outlook/Application.h"
#include "platform/registry/Registry.h"
#include "platform/win/Modal.h"
#include "platform/win/Shell.h"

namespace {

const QString kAppTitle = QStringLiteral("Ostrel");

QLabel* label(const QString& name, const QString& text, QWidget* parent)
{
    auto* l = new QLabel(text, parent);
    l->setObjectName(name);
    return l;
}

QFrame* line(QWidget* parent)
{
    auto* f = new QFrame(parent);
    f->setFrameShape(QFrame::HLine);
    f->setFrameShadow(QFrame::Sunken);
    return f;
}

}  // namespace

frmAbout::frmAbout(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("frmAbout"));
    m_previousOwner = SetFormOwnerToOutlook(this);
    setWindowTitle(QStringLiteral("About ") + kAppTitle);

    picIcon = label(QStringLiteral("picIcon"), QString(), this);
    picIcon->setPixmap(style()->standardIcon(QStyle::SP_MessageBoxInformation).pixmap(48, 48));
    picIcon->setCursor(Qt::PointingHandCursor);
    picIcon->setToolTip(WebPage());
    // A QLabel has no clicked signal, so its mouse events are routed through eventFilter.
    picIcon->installEventFilter(this);

    // The second line names the mail client's version.
    QString clientVersion;
    {
        // The guard's scope ends with the version read, so the rest of the window is built
        // whatever happens here. Without an application object clientVersion stays empty and the
        // title ends after "For Outlook".
        Err::Attempt read;
        if (gOutlook)
            clientVersion = gOutlook->Version();
    }
    lblTitle = label(QStringLiteral("lblTitle"), kAppTitle + QStringLiteral("\r\nFor Outlook ") + clientVersion, this);
    QFont big = lblTitle->font();
    big.setBold(true);
    big.setPointSizeF(big.pointSizeF() * 1.3);
    lblTitle->setFont(big);
    lblVersion = label(QStringLiteral("lblVersion"),
                       QStringLiteral("Version %1.%2.%3")
                           .arg(classOstrel::kVersionMajor)
                           .arg(classOstrel::kVersionMinor)
                           .arg(classOstrel::kVersionRevision),
                       this);
    lblDescription = label(QStringLiteral("lblDescription"), QStringLiteral("Replacement email organiser for Outlook."), this);
    lblDisclaimer = label(QStringLiteral("lblDisclaimer"),
                          QStringLiteral("Copyright Norvale. This program is provided as it is, without warranty."), this);
    lblDisclaimer->setWordWrap(true);
    cmdOK = new QPushButton(QStringLiteral("&OK"), this);
    cmdOK->setObjectName(QStringLiteral("cmdOK"));
    cmdOK->setDefault(true);
    cmdSysInfo = new QPushButton(QStringLiteral("&System Info..."), this);
    cmdSysInfo->setObjectName(QStringLiteral("cmdSysInfo"));
    // Without this the button would become the default while it has the focus, and Enter would
    // start the program instead of pressing OK.
    cmdSysInfo->setAutoDefault(false);

    auto* grid = new QGridLayout(this);
    grid->addWidget(picIcon, 0, 0, 2, 1, Qt::AlignTop);
    grid->addWidget(lblTitle, 0, 1, 1, 2);
    grid->addWidget(lblVersion, 1, 1, 1, 2);
    grid->addWidget(line(this), 2, 0, 1, 3);
    grid->addWidget(lblDescription, 3, 1, 1, 2);
    grid->addWidget(line(this), 4, 0, 1, 3);
    // The notice spans rows 5 and 6, so the two buttons stack beside it in column 2.
    grid->addWidget(lblDisclaimer, 5, 0, 2, 2);
    grid->addWidget(cmdOK, 5, 2);
    grid->addWidget(cmdSysInfo, 6, 2);
    grid->setColumnStretch(1, 1);
    setMinimumWidth(420);

    connect(cmdOK, &QPushButton::clicked, this, &QDialog::accept);
    connect(cmdSysInfo, &QPushButton::clicked, this, &frmAbout::StartSysInfo);
}

frmAbout::~frmAbout()
{
    Err::Attempt guard;
    RestoreFormOwner(this, m_previousOwner);
}

void frmAbout::ShowAbout(QWidget* parent)
{
    frmAbout window(parent);
    // The window lives on this stack frame, so its destructor, which restores the owner, runs as
    // soon as the modal loop returns.
    Win::RunModal(window);
}

QString frmAbout::WebPage()
{
    return ReadSetting(QStringLiteral("About"), QStringLiteral("Web Page"), QStringLiteral("https://www.ostrel.example/"));
}

bool frmAbout::GetKeyValue(uint32_t KeyRoot, const QString& KeyName, const QString& SubKeyRef, QString& KeyVal)
{
    Err::Attempt guard;
    bool ok = false;
    KeyVal = Registry::ReadString(KeyRoot, KeyName, SubKeyRef, &ok);
    if (!ok) {
        // Emptied on failure so that a caller can pass the same string to a second lookup, as
        // StartSysInfo does.
        KeyVal.clear();
        return false;
    }
    // Registry text can be stored with its terminating null counted in. One such character is
    // removed, since it would otherwise end up in the middle of a path built from the value.
    if (KeyVal.endsWith(QChar(0)))
        KeyVal.chop(1);
    return true;
}

// Tries two registry values in turn: the first holds the program's full path, the second just its
// folder. The second is read only when the first is missing; a first value that is present but
// fails to start leads straight to the message.
void frmAbout::StartSysInfo()
{
    QString path;
    bool started = false;
    if (GetKeyValue(Registry::HKEY_LOCAL_MACHINE, QStringLiteral("SOFTWARE\\Microsoft\\Shared Tools\\MSINFO"),
                    QStringLiteral("PATH"), path)) {
        // Run as it stands, without testing that it exists.
        started = Win::ShellRun(path);
    } else if (GetKeyValue(Registry::HKEY_LOCAL_MACHINE, QStringLiteral("SOFTWARE\\Microsoft\\Shared Tools Location"),
                           QStringLiteral("MSINFO"), path)) {
        // A folder "C:\Tools" gives "C:\Tools/MSINFO32.EXE"; Windows accepts both kinds of slash
        // in a path.
        const QString program = path + QStringLiteral("/MSINFO32.EXE");
        if (QFileInfo::exists(program))
            started = Win::ShellRun(program);
    }
    // Reached with started still false in three cases: neither value was found, the program is not
    // in the named folder, or ShellRun reported failure.
    if (!started)
        MsgBox(QStringLiteral("System Information Is Unavailable At This Time"), vbOKOnly, kAppTitle);
}

void frmAbout::picIcon_Click()
{
    Err::Attempt guard;  // a page that cannot be opened is passed over in silence
    const QString page = WebPage();
    if (page.startsWith(QLatin1String("https://"), Qt::CaseInsensitive))
        Win::ShellOpen(page);
}

// Acts on the release of the left button over the icon and returns true, which ends the event
// there. Everything else goes on to QDialog, so the icon's painting, cursor and tooltip work as
// usual.
bool frmAbout::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == picIcon && event->type() == QEvent::MouseButtonRelease
        && static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton) {
        picIcon_Click();
        return true;
    }
    return QDialog::eventFilter(watched, event);
}
