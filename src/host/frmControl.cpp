/*
 * Runs the frame of the options window: it builds the tab strip, buttons and timers, switches
 * pages, and decides when edits are loaded, applied or dropped. The constructor does the cheap
 * part and hands the timers over; BuildPages does the rest once, at construction or on first
 * showing. Stored settings reach the controls through ReadOptions, and m_changed records edits
 * made since, which enables Apply and Cancel. Closing by the user hides the window, so its timers
 * live on.
 */
#include "host/frmControl.h"

#include "controls/clsToolTip.h"
#include "core/ErrorTrap.h"
#include "core/modAPI.h"
#include "core/modGlobals.h"
#include "core/modOptions.h"
#include "engine/modEngineGlobals.h"
#include "pipeline/modTimers.h"
#include "platform/err/Err.h"
#include "platform/win/Modal.h"
#include "store/classRulesDatabase.h"
#include "engine/classOstrel.h"
#include "host/UpDownArrows.h"

#include <QCheckBox>
#include <QLocale>
#include <cmath>
#include <QCloseEvent>
#include <QFrame>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QShortcut>
#include <QTabBar>
#include <QTimer>

namespace {

// Layout in pixels, from the window's twips (15 twips a pixel).
constexpr int kWindowWidth = 5745 / 15;   // 383
constexpr int kStripLeft = 120 / 15;      // 8
constexpr int kStripTop = 120 / 15;       // 8
constexpr int kStripWidth = 5415 / 15;    // 361
constexpr int kStripHeight = 4095 / 15;   // 273
constexpr int kPageLeft = 240 / 15;       // 16
constexpr int kPageTop = 600 / 15;        // 40
constexpr int kPageWidth = 5175 / 15;     // 345
constexpr int kPageHeight = 3375 / 15;    // 225
constexpr int kButtonWidth = 75;
constexpr int kButtonHeight = 25;
constexpr int kButtonGap = 6;

}  // namespace

// Indexed by page number, in step with kTabToolTips and picOptions; moving an entry means moving
// it in all three.
const char* const frmControl::kTabCaptions[kPageCount] = {"Main", "Options", "Antispam", "Quick Filing",
                                                          "Toolbar", "Font", "Exchange"};
const char* const frmControl::kTabToolTips[kPageCount] = {
    "Main Ostrel options",
    "Options affecting various features",
    "Antispam Options",
    "Quick filing configuration (used for one-click filing)",
    "Options affecting the Ostrel toolbar",
    "The font selected here will be applied to rule editing windows",
    "Options when running in an Exchange environment",
};

// The order of the steps matters: buildTabStrip sets the page width that buildPages uses, and the
// timers must exist before connectControls connects them and loadWindow hands them over. The tab
// signal is connected before there are pages, which does no harm because ShowOptions then loops
// over an empty list.
frmControl::frmControl(QWidget* parent, bool pagesNow) : QDialog(parent)
{
    Err::Attempt guard;  // the window's own failures are logged, none passed on
    setObjectName(QStringLiteral("frmControl"));
    setWindowTitle(QStringLiteral("Ostrel Options"));

    m_tabBody = new QFrame(this);
    m_tabBody->setFrameShape(QFrame::StyledPanel);
    m_stripWidth = buildTabStrip();
    buildTimers();
    connectControls();
    loadWindow();
    if (pagesNow)
        BuildPages();
}

void frmControl::BuildPages()
{
    // A filled page list doubles as the mark that the work is done. buildPages fills it before
    // anything else, so a nested call returns here too.
    if (!picOptions.isEmpty())
        return;
    Err::Attempt guard;
    const int bodyTop = kStripTop + TabStrip1->height() - 1;
    // The strip area grows by as much as the pages do: pages of 225 give the plain 273, pages of
    // 250 give 298.
    const int stripHeight = kStripHeight + (buildPages() - kPageHeight);
    // The body starts one pixel above the strip's lower edge, so the tabs join it without a gap.
    // With the plain sizes it ends at 8 + 273 = 281, the buttons start at 289 and the window is
    // 289 + 25 + 8 = 322 high.
    m_tabBody->setGeometry(kStripLeft, bodyTop, m_stripWidth, kStripTop + stripHeight - bodyTop);
    const int buttonTop = kStripTop + stripHeight + 8;
    buildButtons(kStripLeft + m_stripWidth, buttonTop);
    setFixedSize(qMax(kWindowWidth, m_stripWidth + 2 * kStripLeft), buttonTop + kButtonHeight + 8);
    loadPages();
}

// show() and hide() both come through here, so the first showing by either route finds the pages
// built before the window appears.
void frmControl::setVisible(bool visible)
{
    if (visible)
        BuildPages();
    QDialog::setVisible(visible);
}

int frmControl::buildTabStrip()
{
    TabStrip1 = new QTabBar(this);
    TabStrip1->setObjectName(QStringLiteral("TabStrip1"));
    TabStrip1->setDrawBase(false);
    TabStrip1->setExpanding(false);
    TabStrip1->setUsesScrollButtons(false);
    for (int k = 0; k < kPageCount; ++k) {
        TabStrip1->addTab(QString::fromLatin1(kTabCaptions[k]));
        TabStrip1->setTabToolTip(k, QString::fromLatin1(kTabToolTips[k]));
    }
    // The strip is as wide as the layout says, or wider when the system font needs it, so that no
    // tab is cut.
    const int stripWidth = qMax(kStripWidth, TabStrip1->sizeHint().width() + 4);
    // Keeps the 361 - 345 = 16 pixels between strip and page. If the tabs need 400, the strip
    // becomes 404 and each page 388.
    m_pageWidth = stripWidth - (kStripWidth - kPageWidth);
    TabStrip1->setGeometry(kStripLeft, kStripTop, stripWidth, TabStrip1->sizeHint().height());
    return stripWidth;
}

int frmControl::buildPages()
{
    for (int k = 0; k < kPageCount; ++k) {
        auto* page = new QWidget(this);
        // The pages share one object name; the "index" property tells them apart.
        page->setObjectName(QStringLiteral("picOptions"));
        page->setProperty("index", k);
        picOptions << page;
    }
    buildMainPage();
    buildOptionsPage();
    buildAntispamPage();
    buildQuickFilePage();
    buildToolbarPage();
    buildFontPage();
    buildExchangePage();
    // Every page as tall as the layout says, or taller when its controls need it in the system
    // font, so that nothing is cut or overlaps.
    int pageHeight = kPageHeight;
    // Two passes, since the tallest page must be known before the first one is resized.
    for (QWidget* page : picOptions)
        pageHeight = qMax(pageHeight, page->sizeHint().height());
    for (QWidget* page : picOptions)
        page->resize(m_pageWidth, pageHeight);
    return pageHeight;
}

void frmControl::buildButtons(int right, int top)
{
    // Places three buttons so that the last ends at right. For right = 369 they start at 369 - 225
    // - 12 = 132, then 213 and 294. The lambda moves x on at each call, so the order of the calls
    // is the order on screen.
    int x = right - 3 * kButtonWidth - 2 * kButtonGap;
    auto makeButton = [&](const char* name, const char* caption) {
        auto* button = new QPushButton(QString::fromLatin1(caption), this);
        button->setObjectName(QString::fromLatin1(name));
        button->setAutoDefault(false);
        button->setGeometry(x, top, kButtonWidth, kButtonHeight);
        x += kButtonWidth + kButtonGap;
        return button;
    };
    cmdCancel = makeButton("cmdCancel", "Ca&ncel");
    cmdApply = makeButton("cmdApply", "&Apply");
    cmdClose = makeButton("cmdClose", "&Close");
    connect(cmdApply, &QPushButton::clicked, this, &frmControl::cmdApply_Click);
    connect(cmdCancel, &QPushButton::clicked, this, &frmControl::cmdCancel_Click);
    connect(cmdClose, &QPushButton::clicked, this, &frmControl::cmdClose_Click);
}

// Nothing here starts either timer. In Qt a started timer with interval 0 fires whenever the event
// loop is idle, so whoever starts one must give it an interval first.
void frmControl::buildTimers()
{
    // Interval 0: no ticks until the timer module arms them.
    timerIncomingMail = new QTimer(this);
    timerIncomingMail->setObjectName(QStringLiteral("timerIncomingMail"));
    timerIncomingMail->setInterval(0);
    timerArchive = new QTimer(this);
    timerArchive->setObjectName(QStringLiteral("timerArchive"));
    timerArchive->setInterval(0);
}

void frmControl::connectControls()
{
    connect(TabStrip1, &QTabBar::currentChanged, this, [this](int index) {
        // QTabBar reports -1 when it has no current tab.
        if (index >= 0)
            TabStrip1_Click(index);
    });
    // Ctrl+Tab and Ctrl+Page Down bring the next page to the front, Ctrl+Shift+Tab and Ctrl+Page Up
    // the one before, wherever the keyboard is in the window; the first and last pages wrap round.
    const auto pageKeys = [this](std::initializer_list<QKeySequence> keys, int step) {
        for (const QKeySequence& key : keys)
            connect(new QShortcut(key, this), &QShortcut::activated, this, [this, step] {
                // The page count is added because % keeps a negative sign in C++: from page 0
                // backwards, (0 - 1 + 7) % 7 is 6, and from page 6 forwards, (6 + 1 + 7) % 7 is 0.
                TabStrip1->setCurrentIndex((TabStrip1->currentIndex() + step + kPageCount) % kPageCount);
            });
    };
    pageKeys({QKeySequence(Qt::CTRL | Qt::Key_Tab), QKeySequence(Qt::CTRL | Qt::Key_PageDown)}, 1);
    // Qt usually reports Shift+Tab as Backtab, so both forms are registered.
    pageKeys({QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Tab), QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Backtab),
              QKeySequence(Qt::CTRL | Qt::Key_PageUp)},
             -1);
    connect(timerIncomingMail, &QTimer::timeout, this, &frmControl::timerIncomingMail_Timer);
    connect(timerArchive, &QTimer::timeout, this, &frmControl::timerArchive_Timer);
}

void frmControl::loadWindow()
{
    LogLine(QStringLiteral("Control->Load: initialising Options form"), 4);
    // A borrowed pointer; gEngine keeps ownership. It has to be set before loadPages, because
    // Options() reaches the settings store through it.
    m_engine = gEngine.get();
    LogLine(QStringLiteral("Control->Load: set timer references"), 4);
    // The timer module drives the two clocks from here on; they go with this window.
    gMailTimer = timerIncomingMail;
    LogPendingError(QStringLiteral("Control->Load"));
    gArchiveTimer = timerArchive;
    LogPendingError(QStringLiteral("Control->Load"));
    m_previousOwner = SetFormOwnerToOutlook(this);
}

void frmControl::loadPages()
{
    ShowOptions(0, false);
    InitFonts();
    SetOptionToolTips();
    ReadOptions();
    LoadEngineBackedOptions();
    // Comes last, so that a control whose change handler called SetDirty while being filled does
    // not leave the window marked as edited.
    SetChanged(false);
}

frmControl::~frmControl()
{
    Err::Attempt guard;
    RestoreFormOwner(this, m_previousOwner);
}

void frmControl::SetOptionToolTips()
{
    Err::Attempt guard;
    // Each control's one-line tip gives way to a wrapped one that stays up for 15 seconds.
    m_toolTips = std::make_unique<clsToolTip>();
    m_toolTips->Create(this);
    m_toolTips->SetMaxTipWidth(400);
    m_toolTips->SetDelayTime(Win::TTDT_AUTOPOP, 15000);
    // Finds just the widgets that exist now, so it must run after the pages and buttons are built.
    // The tabs' own tips belong to QTabBar's items, not to a widget, and stay as they are.
    for (QWidget* control : findChildren<QWidget*>()) {
        const QString tip = control->toolTip();
        // A control that cannot be added keeps its ordinary tip, since the text is cleared only
        // after this test.
        if (tip.isEmpty() || !m_toolTips->AddTool(control))
            continue;
        m_toolTips->SetToolText(control, tip);
        control->setToolTip(QString());
    }
}

void frmControl::ShowOptions(int32_t lIndex, bool bUpdateTabStrip)
{
    Err::Attempt guard;
    // A page out of view is hidden as well, so that its controls take neither the focus nor keys.
    for (int k = 0; k < picOptions.size(); ++k) {
        QWidget* page = picOptions[k];
        if (k == lIndex) {
            page->move(kPageLeft, kPageTop);
            page->raise();
            page->show();
        } else {
            page->hide();
            // Twice the window's height puts the page below the visible area: 644 in a window 322
            // high.
            page->move(kPageLeft, 2 * height());
        }
    }
    if (bUpdateTabStrip && lIndex >= 0 && lIndex < kPageCount) {
        // Selecting the tab would otherwise emit currentChanged and call ShowOptions again through
        // TabStrip1_Click.
        const QSignalBlocker block(TabStrip1);
        TabStrip1->setCurrentIndex(lIndex);
    }
}

void frmControl::ReadOptions()
{
    // Each page goes on when the one before failed.
    auto page = [](auto&& load) {
        Err::Attempt step;
        load();
    };
    page([&] { ReadViewOptions(); });
    page([&] { LoadRulesOptions(); });
    page([&] { LoadToolbarOptions(); });
    page([&] { LoadFolderCacheOptions(); });
    page([&] { LoadQuickFileOptions(); });
    page([&] { LoadAntispamOptions(); });
    page([&] { LoadExchangeOptions(); });
    LogLine(QStringLiteral("Control->ReadOptions: complete"), 4);
}

void frmControl::SetDirty() { SetChanged(true); }

// Uses buttons that BuildPages makes, so it must not be called before that.
void frmControl::SetChanged(bool changed)
{
    m_changed = changed;
    cmdApply->setEnabled(changed);
    cmdCancel->setEnabled(changed);
}

// Drops edits by loading the stored settings over them. The mark is cleared after loading, for the
// same reason as in loadPages. After a successful Apply the same call simply reads back what was
// saved.
void frmControl::CancelEdits()
{
    ReadOptions();
    SetChanged(false);
    hide();
}

void frmControl::TabStrip1_Click(int index) { ShowOptions(index, false); }

void frmControl::cmdApply_Click() { ApplyOptions(); }

void frmControl::cmdCancel_Click()
{
    Err::Attempt guard;
    CancelEdits();
}

void frmControl::cmdClose_Click()
{
    Err::Attempt guard;
    // Refused values keep the window open on their page.
    if (m_changed && MsgBox(QStringLiteral("Apply changes?"), vbYesNo | vbQuestion, QStringLiteral("Options")) == vbYes
        && !ApplyOptions())
        return;
    CancelEdits();
    hide();
}

void frmControl::closeEvent(QCloseEvent* event)
{
    // The user's close box only hides the window; the program's own closing goes through.
    if (event->spontaneous()) {
        event->ignore();
        hide();
        return;
    }
    QDialog::closeEvent(event);
}

void frmControl::timerIncomingMail_Timer()
{
    Err::Attempt guard;
    ProcessMailTimer();
}

void frmControl::timerArchive_Timer()
{
    Err::Attempt guard;
    ArchiveTimerTick();
}

// The user's number format is tried before the plain one, and the order decides ambiguous text:
// under a German locale "1,5" is 1.5, but "1.500" is 1500, because the point groups thousands
// there. Empty text fails both attempts and gives nothing.
std::optional<double> frmControl::TypedNumber(const QString& text)
{
    bool ok = false;
    double value = QLocale().toDouble(text.trimmed(), &ok);
    if (!ok)
        value = QLocale::c().toDouble(text.trimmed(), &ok);
    // Qt also parses words such as "inf" and "nan", which are of no use as a setting.
    if (!ok || !std::isfinite(value))
        return std::nullopt;
    return value;
}

// Asked afresh on each use rather than stored, so a change of engine through setOstrel takes
// effect at once.
classRulesDatabase* frmControl::Options() const { return m_engine ? m_engine->RulesDatabase() : nullptr; }

bool frmControl::ReadBoolean(const BoolOption& option) const
{
    return ReadOption(Options(), option);
}

void frmControl::SaveBoolean(const BoolOption& option, bool value) const
{
    if (classRulesDatabase* db = Options())
        SaveOption(*db, option, value);
}

QCheckBox* frmControl::makeCheck(QWidget* parent, const char* name, const QString& caption, const QString& tip)
{
    auto* box = new QCheckBox(caption, parent);
    box->setObjectName(QString::fromLatin1(name));
    box->setToolTip(tip);
    return box;
}

QGroupBox* frmControl::makeFrame(QWidget* parent, const char* name, const QString& caption, const QString& tip)
{
    auto* frame = new QGroupBox(caption, parent);
    frame->setObjectName(QString::fromLatin1(name));
    frame->setToolTip(tip);
    return frame;
}

QLabel* frmControl::makeLabel(QWidget* parent, const char* name, const QString& caption, const QString& tip)
{
    auto* label = new QLabel(caption, parent);
    label->setObjectName(QString::fromLatin1(name));
    label->setToolTip(tip);
    return label;
}

// Makes two widgets: the box is returned and the arrows go into the caller's pointer. Both belong
// to parent, and placing them is left to the caller.
QLineEdit* frmControl::makeNumberBox(QWidget* parent, const char* name, const char* arrowsName, UpDownArrows*& arrows)
{
    auto* box = new QLineEdit(parent);
    box->setObjectName(QString::fromLatin1(name));
    box->setAlignment(Qt::AlignRight);
    box->setMaxLength(12);
    // Wide enough for "00000.0" in the current font plus 12 pixels; longer input, up to the 12
    // characters allowed, scrolls inside the box.
    box->setFixedWidth(box->fontMetrics().horizontalAdvance(QStringLiteral("00000.0")) + 12);
    arrows = new UpDownArrows(parent);
    arrows->setObjectName(QString::fromLatin1(arrowsName));
    arrows->setFixedHeight(box->sizeHint().height());
    arrows->SetBuddy(box);
    return box;
}
