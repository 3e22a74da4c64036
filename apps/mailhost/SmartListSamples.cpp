/*
 * Puts two SmartListBox controls on one form, fills them with sample rows and lets a developer
 * change their settings by hand. The settings come from one bag per list, read in the constructor
 * before any row is added, and go back to the same files from the destructor. In between, the
 * check boxes, the pause box and the property sheet act on the live lists, so what is written is
 * the state the lists have when the form is destroyed. Rows and pictures are added from code at
 * each construction.
 */
#include "SmartListSamples.h"

#include <QDir>
#include <QFileInfo>
#include <QCheckBox>
#include <QLabel>
#include <QSpinBox>
#include <QPainter>
#include <QPushButton>
#include <QStandardPaths>

#include "platform/win/ActiveXControl.h"
#include "platform/win/PropertySheet.h"
#include "platform/win/StandardColourPage.h"
#include "smartlist/SlbColumnsPage.h"
#include "smartlist/SlbFontsPage.h"
#include "smartlist/SlbGeneralPage.h"
#include "smartlist/SlbHeadersPage.h"
#include "smartlist/SlbTrace.h"
#include "smartlist/SmartListBox.h"

namespace {

// Light top and left edges with dark right and bottom ones look raised; swapping the two pens and
// darkening the fill makes the square look pressed. The right and bottom lines are drawn last, so
// they decide the corner pixels at (15, 0) and (0, 15).
QPixmap Button(const QColor& colour, bool down)
{
    QPixmap picture(16, 16);
    picture.fill(down ? colour.darker(160) : colour);
    QPainter painter(&picture);
    painter.setPen(down ? Qt::black : Qt::white);
    painter.drawLine(0, 0, 15, 0);
    painter.drawLine(0, 0, 0, 15);
    painter.setPen(down ? Qt::white : Qt::black);
    painter.drawLine(15, 0, 15, 15);
    painter.drawLine(0, 15, 15, 15);
    return picture;
}

// The bag in the file, or the given first-run settings when there is no file yet.
PropertyBag LoadBag(const QString& path, const QList<QPair<QString, QVariant>>& firstRun)
{
    PropertyBag bag;
    // A saved bag replaces the first-run settings as a whole; the two are not merged. A default
    // added to the constructor's lists later is therefore not seen where the file already exists.
    if (QFileInfo::exists(path) && bag.LoadFromFile(path))
        return bag;
    // Reached with no file or after a failed load; whatever such a load left in the bag must not
    // mix with the defaults.
    bag.Clear();
    for (const auto& [name, value] : firstRun)
        bag.WriteProperty(name, value);
    return bag;
}

}  // namespace

QString frmSmartListSamples::BagFolder()
{
    // GenericDataLocation carries no application name, hence the subfolders added here. On Linux
    // it follows XDG_DATA_HOME, so the client's --home option moves these files too.
    return QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) + QStringLiteral("/Ostrel/SmartListSamples");
}

frmSmartListSamples::frmSmartListSamples(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("frmSmartListSamples"));
    setWindowTitle(QStringLiteral("Smart List Box Samples"));
    resize(760, 350);
    auto* wizardLabel = new QLabel(QStringLiteral("Rules Wizard conditions (slbOptions)"), this);
    wizardLabel->setGeometry(10, 8, 330, 18);
    auto* gridLabel = new QLabel(QStringLiteral("Columns, headers, footer totals and pictures"), this);
    gridLabel->setGeometry(360, 8, 390, 18);

    m_options = new SmartListBox(this);
    m_options->setObjectName(QStringLiteral("slbOptions"));
    m_options->SetDisplayName(QStringLiteral("slbOptions"));
    m_options->setGeometry(10, 30, 330, 120);
    m_grid = new SmartListBox(this);
    m_grid->setObjectName(QStringLiteral("slbSample"));
    m_grid->SetDisplayName(QStringLiteral("slbSample"));
    m_grid->setGeometry(360, 30, 390, 260);

    const QString folder = BagFolder();
    m_options->ReadProperties(LoadBag(folder + QStringLiteral("/slbOptions.bag"),
                                      {{QStringLiteral("BackColor"), 0x00FFFFFFLL},
                                       {QStringLiteral("Style"), 1},
                                       {QStringLiteral("RowSeparatorWidth"), 0}}));
    // Column indexes in the property names start at 0: with Columns at 3 they run from 0 to 2. A
    // different column count also needs the tab-separated fields of the rows added at the end to
    // change.
    m_grid->ReadProperties(LoadBag(folder + QStringLiteral("/slbSample.bag"),
                                   {{QStringLiteral("Columns"), 3},
                                    {QStringLiteral("ColAlignmentHoriz(2)"), 1},
                                    {QStringLiteral("ColWidth(0)"), 2400},
                                    {QStringLiteral("ColFooter(0)"), QStringLiteral("&CNT messages")},
                                    {QStringLiteral("ColHeader(0)"), QStringLiteral("<B>Subject</B>")},
                                    {QStringLiteral("ColWidth(1)"), 1500},
                                    {QStringLiteral("ColHeader(1)"), QStringLiteral("From")},
                                    {QStringLiteral("ColWidth(2)"), 1500},
                                    {QStringLiteral("ColFooter(2)"), QStringLiteral("&SUM")},
                                    {QStringLiteral("ColHeader(2)"), QStringLiteral("Size")},
                                    {QStringLiteral("RowSeparatorColor"), 0x00E0E0E0LL},
                                    {QStringLiteral("Headers"), true},
                                    {QStringLiteral("Footers"), true}}));

    // The wizard's conditions page.
    m_options->Clear();
    for (const char* row : {"from <FONT COLOR=\"#0000FF\"><U>address(es)</U></FONT>",
                            "to <FONT COLOR=\"#0000FF\"><U>address(es)</U></FONT>",
                            "with <FONT COLOR=\"#0000FF\"><U>specific phrase</U></FONT> in the subject",
                            "with <FONT COLOR=\"#0000FF\"><U>specific phrase</U></FONT> in the body",
                            "<FONT COLOR=\"#0000FF\"><U>Do not process</U></FONT> any further rules"})
        m_options->AddItem(QString::fromUtf8(row));
    m_options->SetSelected(0, true);

    // Developer switches: tracing (saved with the lists) and the pause after each trace line.
    auto* trace = new QCheckBox(QStringLiteral("Trace both lists (DebugFlag)"), this);
    trace->setObjectName(QStringLiteral("chkDebugFlag"));
    trace->setGeometry(10, 162, 330, 22);
    // Set before the connect below, so that showing the loaded state does not call the setters.
    // The box is ticked only when both lists have the flag on; when just one has it, both keep
    // what they loaded until the box is toggled.
    trace->setChecked(m_options->property("DebugFlag").toBool() && m_grid->property("DebugFlag").toBool());
    connect(trace, &QCheckBox::toggled, this, [this](bool on) {
        m_options->SetDebugFlag(on);
        m_grid->SetDebugFlag(on);
    });
    auto* delayLabel = new QLabel(QStringLiteral("Pause after each trace line (ms):"), this);
    delayLabel->setGeometry(10, 192, 220, 22);
    auto* delay = new QSpinBox(this);
    delay->setObjectName(QStringLiteral("spnDebugDelay"));
    delay->setRange(0, 32767);
    delay->setGeometry(235, 192, 105, 22);
    connect(delay, &QSpinBox::valueChanged, this, [this](int ms) {
        m_options->SetDebugDelay(ms);
        m_grid->SetDebugDelay(ms);
    });
    // The developer panels of the grid (not saved): line table, picture entries, scroll values, work area.
    auto* panelsLabel = new QLabel(QStringLiteral("Developer panels in the grid (drag them by their cross):"), this);
    panelsLabel->setGeometry(360, 296, 390, 20);
    const struct
    {
        const char* name;
        const char* caption;
        const char* property;
    } panels[] = {{"chkDebugLineList", "Lines Info", "DebugLineListVisible"},
                  {"chkDebugPicList", "Picture List", "DebugPicListVisible"},
                  {"chkDebugScrollInfo", "V Scroll Info", "DebugScrollInfoVisible"},
                  {"chkDebugWorkarea", "Workarea", "DebugWorkareaVisible"}};
    // Four boxes of width 100 start at 360, 460, 560 and 660, so the last one ends at 760, the
    // width of the form. A fifth would need another row or a wider form.
    int x = 360;
    for (const auto& panel : panels) {
        auto* box = new QCheckBox(QString::fromLatin1(panel.caption), this);
        box->setObjectName(QString::fromLatin1(panel.name));
        box->setGeometry(x, 318, 100, 22);
        x += 100;
        // The slot outlives the local panels array, so it keeps its own copy of the name instead
        // of a reference to panel. The property is found by name at run time: a misspelt one still
        // compiles and shows no panel.
        const QByteArray property(panel.property);
        connect(box, &QCheckBox::toggled, this, [this, property](bool on) { m_grid->setProperty(property.constData(), on); });
    }
    auto* folderLabel = new QLabel(QStringLiteral("Trace files: ") + Slb::TraceWriter::DefaultFolder(), this);
    folderLabel->setObjectName(QStringLiteral("lblTraceFolder"));
    folderLabel->setWordWrap(true);
    folderLabel->setGeometry(10, 222, 330, 60);
    folderLabel->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    folderLabel->setTextInteractionFlags(Qt::TextSelectableByMouse);

    // The design-time property pages of the first list, applied to it directly.
    auto* properties = new QPushButton(QStringLiteral("Properties..."), this);
    properties->setObjectName(QStringLiteral("cmdProperties"));
    properties->setGeometry(10, 292, 120, 28);
    connect(properties, &QPushButton::clicked, this, [this] {
        // open() returns at once and leaves the sheet modal to this form, so the sheet must live
        // on the heap. WA_DeleteOnClose frees it when it closes; with the parent alone, one sheet
        // per click would stay until the form goes.
        auto* sheet = new PropertySheet({m_options},
                                        {new Slb::GeneralPage, new Slb::ColumnsPage, new Slb::HeadersPage,
                                         new StandardColourPage, new Slb::FontsPage},
                                        this);
        sheet->setAttribute(Qt::WA_DeleteOnClose);
        sheet->open();
    });

    // The names given here are the ones the <P> markup of the rows below quotes, so they have to
    // be changed together.
    m_grid->AddImage(QStringLiteral("flag"), Button(QColor(220, 60, 40), false), Button(QColor(220, 60, 40), true));
    m_grid->AddImage(QStringLiteral("clip"), Button(QColor(60, 150, 60), false), Button(QColor(60, 150, 60), true));
    // Runs parallel to senders: entry i of both makes row i. A new message needs an entry in each
    // array and a higher limit in the loop.
    const char* subjects[] = {"Quarterly figures", "Lunch on Friday?", "<I>Re:</I> build is green", "Holiday rota",
                              "Invoice 4471", "Team photo", "Conference travel", "Printer on floor 2"};
    const char* senders[] = {"Ann Berg", "Tom Ruiz", "ci@example.org", "Ann Berg", "Accounts", "Tom Ruiz", "Mia Chen", "Facilities"};
    for (int i = 0; i < 8; ++i) {
        // Rows 0, 3 and 6 get the flag, rows 1, 4 and 7 the clip, and rows 2 and 5 no picture.
        const QString picture = i % 3 == 0 ? QStringLiteral("<P>\"flag\"</P>") : i % 3 == 1 ? QStringLiteral("<P>\"clip\"</P>") : QString();
        // Tabs part the fields of columns 0, 1 and 2. The sizes run from 4125 (3 * 1375) to 13750
        // (10 * 1375) and add up to 71500, in the column whose first-run footer is &SUM.
        m_grid->AddItem(picture + QString::fromUtf8(subjects[i]) + QLatin1Char('\t') + QString::fromUtf8(senders[i]) +
                        QLatin1Char('\t') + QString::number((i + 3) * 1375));
    }
}

// The lists are children of the form and are deleted only by the base class destructor, which runs
// after this body, so they can still be read here.
frmSmartListSamples::~frmSmartListSamples() { SaveBags(); }

void frmSmartListSamples::SaveBags()
{
    const QString folder = BagFolder();
    QDir().mkpath(folder);
    PropertyBag options;
    m_options->WriteProperties(options);
    options.SaveToFile(folder + QStringLiteral("/slbOptions.bag"));
    PropertyBag grid;
    m_grid->WriteProperties(grid);
    grid.SaveToFile(folder + QStringLiteral("/slbSample.bag"));
}
