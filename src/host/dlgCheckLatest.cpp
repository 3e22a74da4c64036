/*
 * Asks the configured hosts for a version file and shows in a modal window whether it names a
 * newer version. The constructor builds the window, settles the request path and installed
 * version, and starts a one-shot timer, so the check itself runs later from the event loop. The
 * tick asks one host after another until one counts as having answered; that reply is split into
 * lines, its version compared part by part, and its address kept for the Website button. The
 * button starts disabled and is enabled only by a newer version that comes with an https address.
 */
#include "host/dlgCheckLatest.h"

#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStyle>
#include <QTimer>
#include <QUrl>
#include <QVBoxLayout>

#include <algorithm>

#include "core/clsLogFile.h"
#include "core/modAPI.h"
#include "core/modGlobals.h"
#include "core/modRegistrySettings.h"
#include "engine/classOstrel.h"
#include "junk/dns/modDNSLookup.h"
#include "platform/err/Err.h"
#include "platform/outlook/Application.h"
#include "platform/win/Modal.h"
#include "platform/win/Shell.h"

namespace {

const QString kSection = QStringLiteral("Update");
const QString kChecking = QStringLiteral("Checking for update...");
const QString kFailed = QStringLiteral("Update check failed");

// The add-in's own DNS client when a DNS server is configured (OSTREL_DNS_SERVER), so that a
// check on a test home asks nothing but that server; otherwise none: libcurl resolves as usual.
Net::HostResolver UpdateResolver()
{
    // Looked up for each request, so a changed setting applies to the next host asked.
    if (ProgramSettings::Get<DnsSettings>().server.isEmpty())
        return {};
    return [](const QString& name) { return DnsClientResolve(name); };
}

// A version has at most four parts: major, minor, revision and build.
constexpr qsizetype kMaxVersionParts = 4;

// One dotted version as its parts; false when it has more parts than a version has, or a part is
// not a number of 0..32767 written in digits alone (no sign, space or any other character).
bool SplitVersion(const QString& text, QList<int>& parts)
{
    // After a failure the list may hold the parts read so far, so callers must go by the result
    // and not by the list.
    parts.clear();
    if (text.count(QLatin1Char('.')) >= kMaxVersionParts)
        return false;
    for (const QString& part : text.trimmed().split(QLatin1Char('.'))) {
        // An empty part refuses "1..2" and a trailing dot. Five digits are at most 99999, so toInt
        // cannot overflow and the range test below sees the true value. Trimming removed only the
        // outer spaces, so "2. 0.0" fails here on its inner one.
        if (part.isEmpty() || part.size() > 5
            || !std::all_of(part.begin(), part.end(), [](QChar c) { return c >= u'0' && c <= u'9'; }))
            return false;
        const int value = part.toInt();
        if (value > 32767)
            return false;
        parts.append(value);
    }
    return true;
}

// -1 when installed is older than online, 1 when newer, 0 when equal or either is not usable
// (*usable false); parts missing on either side count as 0.
int CompareDotted(const QString& installed, const QString& online, bool* usable = nullptr)
{
    QList<int> mine, theirs;
    const bool ok = SplitVersion(installed, mine) && SplitVersion(online, theirs);
    if (usable)
        *usable = ok;
    // Parts are compared as numbers from the left, and the first difference decides. For 1.9.2
    // against 1.10.0 the second parts give 9 < 10, so the result is -1, where a text comparison
    // would say the opposite. For 1.9.2 against 1.9 the missing third part is 0, and 2 > 0 gives
    // 1.
    for (qsizetype i = 0; ok && i < qMax(mine.size(), theirs.size()); ++i) {
        const int a = i < mine.size() ? mine[i] : 0;
        const int b = i < theirs.size() ? theirs[i] : 0;
        if (a != b)
            return a < b ? -1 : 1;
    }
    return 0;
}

void logLine(const QString& text)
{
    // The log object may not exist, in which case the line is dropped.
    if (gLog)
        gLog->AddLog(text, 0);
}

}  // namespace

dlgCheckLatest::dlgCheckLatest(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("dlgCheckLatest"));
    setWindowTitle(QStringLiteral("Ostrel Version Check"));

    Frame1 = new QGroupBox(QStringLiteral("Installed version"), this);
    Frame1->setObjectName(QStringLiteral("Frame1"));
    txtInstalledVersion = new QLineEdit(QStringLiteral("0"), Frame1);
    txtInstalledVersion->setObjectName(QStringLiteral("txtInstalledVersion"));
    Frame2 = new QGroupBox(QStringLiteral("Latest version"), this);
    Frame2->setObjectName(QStringLiteral("Frame2"));
    txtLatestVersion = new QLineEdit(QStringLiteral("N/A"), Frame2);
    txtLatestVersion->setObjectName(QStringLiteral("txtLatestVersion"));
    for (auto [frame, box] : {std::pair{Frame1, txtInstalledVersion}, std::pair{Frame2, txtLatestVersion}}) {
        box->setReadOnly(true);
        box->setAlignment(Qt::AlignCenter);
        (new QVBoxLayout(frame))->addWidget(box);
    }
    txtStatus = new QLineEdit(QStringLiteral("No update available"), this);
    txtStatus->setObjectName(QStringLiteral("txtStatus"));
    txtStatus->setReadOnly(true);
    txtStatus->setAlignment(Qt::AlignCenter);
    cmdUpdate = new QPushButton(QStringLiteral("&Website"), this);
    cmdUpdate->setObjectName(QStringLiteral("cmdUpdate"));
    // In a dialog, an auto-default button that has the focus takes over the Enter key; with this
    // off, Enter stays with Close.
    cmdUpdate->setAutoDefault(false);
    cmdExit = new QPushButton(QStringLiteral("&Close"), this);
    cmdExit->setObjectName(QStringLiteral("cmdExit"));
    cmdExit->setDefault(true);
    Picture1 = new QLabel(this);
    Picture1->setObjectName(QStringLiteral("Picture1"));
    Picture1->setPixmap(style()->standardIcon(QStyle::SP_BrowserReload).pixmap(48, 48));
    TimerUpdate = new QTimer(this);
    TimerUpdate->setObjectName(QStringLiteral("TimerUpdate"));
    TimerUpdate->setSingleShot(true);

    auto* grid = new QGridLayout(this);
    grid->addWidget(Picture1, 0, 0, 2, 1, Qt::AlignTop);
    grid->addWidget(Frame1, 0, 1);
    grid->addWidget(Frame2, 0, 2);
    grid->addWidget(txtStatus, 1, 1, 1, 2);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(cmdUpdate);
    buttons->addWidget(cmdExit);
    grid->addLayout(buttons, 2, 0, 1, 3);
    setMinimumWidth(400);

    connect(TimerUpdate, &QTimer::timeout, this, &dlgCheckLatest::TimerUpdate_Timer);
    connect(cmdUpdate, &QPushButton::clicked, this, &dlgCheckLatest::cmdUpdate_Click);
    connect(cmdExit, &QPushButton::clicked, this, &QDialog::accept);

    // Loading.
    Err::Attempt guard;
    // The earlier owner is kept because the destructor has to put it back.
    m_previousOwner = SetFormOwnerToOutlook(this);
    // The tick needs a running event loop, so it cannot arrive before the constructor has ended.
    // The path and version set below are therefore in place when the check reads them.
    TimerUpdate->start(10);
    m_downloadAddress.clear();
    QString clientVersion;
    {
        Err::Attempt read;
        // With no application object the string stays empty, which RequestPath turns into the 2000
        // path.
        if (gOutlook)
            clientVersion = gOutlook->Version();
    }
    m_requestPath = RequestPath(clientVersion);
    setInstalledVersion(QStringLiteral("%1.%2.%3")
                            .arg(classOstrel::kVersionMajor)
                            .arg(classOstrel::kVersionMinor)
                            .arg(classOstrel::kVersionRevision));
    cmdUpdate->setEnabled(false);
}

dlgCheckLatest::~dlgCheckLatest()
{
    Err::Attempt guard;
    RestoreFormOwner(this, m_previousOwner);
}

void dlgCheckLatest::CheckLatest(QWidget* parent)
{
    // The window lives on the stack: when the modal run returns, its destructor restores the
    // owner, and its child timer goes with it.
    dlgCheckLatest window(parent);
    Win::RunModal(window);
}

QStringList dlgCheckLatest::Hosts()
{
    // The order matters, since the check stops at the first host that answers.
    return {ReadSetting(kSection, QStringLiteral("Product Host"), QStringLiteral("www.ostrel.example")),
            ReadSetting(kSection, QStringLiteral("Maker Host"), QStringLiteral("www.norvale.example"))};
}

QString dlgCheckLatest::RequestPath(const QString& clientVersion)
{
    // Text that is empty or does not start with a number gives 0 and so the 2000 path;
    // "12.0.0.6423" gives 12 and the 2007 path.
    const int major = clientVersion.section(QLatin1Char('.'), 0, 0).toInt();
    return QStringLiteral("/update/") + (major >= 12 ? QStringLiteral("2007") : QStringLiteral("2000"))
           + QStringLiteral("/ostversion.txt");
}

void dlgCheckLatest::setInstalledVersion(const QString& version)
{
    // The comparison reads this field, while the text box is for display only; both must change
    // together.
    m_installedVersion = version;
    txtInstalledVersion->setText(version);
}

bool dlgCheckLatest::IsNewer(const QString& installed, const QString& online, bool* usable)
{
    bool ok = false;
    const int order = CompareDotted(installed, online, &ok);
    if (usable)
        *usable = ok;
    // An unusable version also gives false, so a caller that must tell it from "not newer" has to
    // pass usable.
    return order < 0;
}

void dlgCheckLatest::setStatus(const QString& text, const QColor& background)
{
    txtStatus->setText(text);
    QPalette p = txtStatus->palette();
    p.setColor(QPalette::Base, background);
    // The text colour is fixed along with the background, so that it does not depend on the
    // theme's own text colour.
    p.setColor(QPalette::Text, Qt::black);
    txtStatus->setPalette(p);
}

void dlgCheckLatest::TimerUpdate_Timer()
{
    Err::Attempt guard;
    TimerUpdate->stop();
    txtStatus->setText(kChecking);
    // The request below returns only when the transfer is over, so the text is painted now instead
    // of waiting for the event loop.
    txtStatus->repaint();
    for (const QString& host : Hosts()) {
        // A stop signal ends the check: the transfer under way at once, and no further host.
        if (Win::StopSignalled())
            return;
        // A host setting left blank is skipped. True from CheckVersionHost means that no further
        // host is to be asked, not that the check succeeded.
        if (!host.trimmed().isEmpty() && CheckVersionHost(host.trimmed()))
            return;
    }
    // No host answered.
    setStatus(kFailed, palette().color(QPalette::Base));
}

bool dlgCheckLatest::CheckVersionHost(const QString& host)
{
    int32_t bufferSize = -1;
    const QString reply =
        HttpGetText(host, m_requestPath, QString(), QString(), bufferSize, UpdateResolver(), [] { return Win::StopSignalled(); });
    // Tested before the reply, so that a transfer cut short is not logged as a host without an
    // answer, nor followed by the next host.
    if (Win::StopSignalled()) {
        logLine(QStringLiteral("CheckLatest->CheckVersionHost: the check of ") + host + QStringLiteral(" was stopped"));
        return true;
    }
    // Failed requests arrive here as empty text too, so a 404 or a refused certificate leads to
    // the next host just as an empty file does.
    if (reply.isEmpty()) {
        logLine(QStringLiteral("CheckLatest->CheckVersionHost: no reply from ") + host);
        return false;
    }
    // A host that answered is the last asked, whether its answer can be used or not.
    QStringList lines = reply.split(QLatin1Char('\n'));
    // Files with either kind of line ending are accepted.
    for (QString& l : lines)
        if (l.endsWith(QLatin1Char('\r')))
            l.chop(1);
    const QString latest = lines[0].trimmed();
    bool usable = false;
    // Only usable is wanted here; the order is worked out again below. Two lines are required, so
    // "2.0.0" alone is refused, while "2.0.0" with a line break has an empty second line and
    // passes, leaving Website disabled.
    if (lines.size() >= 2 && !latest.isEmpty())
        CompareDotted(m_installedVersion, latest, &usable);
    if (!usable) {
        logLine(QStringLiteral("CheckLatest->CheckVersionHost: no usable version file from ") + host);
        setStatus(kFailed, palette().color(QPalette::Base));
        return true;
    }

    txtLatestVersion->setText(latest);
    // The second line is sure to exist, because usable can be true only when there are at least
    // two lines.
    m_downloadAddress = lines[1].trimmed();
    if (!CompareVersions(latest)) {
        setStatus(QStringLiteral("No update available"), QColor(0, 255, 0));
    } else {
        setStatus(QStringLiteral("Update available"), QColor(255, 0, 0));
        // Only a secure web address is offered.
        const QUrl url(m_downloadAddress, QUrl::StrictMode);
        cmdUpdate->setEnabled(url.isValid() && url.scheme() == QLatin1String("https") && !url.host().isEmpty());
    }
    return true;
}

bool dlgCheckLatest::CompareVersions(const QString& onlineVersion)
{
    // The caller has already found both versions usable, so 0 means equal here; equal versions are
    // not logged.
    const int order = CompareDotted(m_installedVersion, onlineVersion);
    if (order < 0)
        logLine(QStringLiteral("Update available: ") + onlineVersion);
    else if (order > 0)
        logLine(QStringLiteral("No update, online version older: ") + onlineVersion);
    return order < 0;
}

void dlgCheckLatest::cmdUpdate_Click()
{
    Err::Attempt guard;
    const QUrl url(m_downloadAddress, QUrl::StrictMode);
    // The conditions that enabled the button are tested again on the stored address, so opening it
    // does not rest on the button's state alone.
    if (!url.isValid() || url.scheme() != QLatin1String("https") || url.host().isEmpty())
        return;
    // Where the browser is sent, before it goes.
    txtStatus->setText(QStringLiteral("Opening ") + url.host() + QStringLiteral("..."));
    Win::ShellOpen(url.toString());
}
