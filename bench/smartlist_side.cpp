// One side of the smart list beside Qt's tree view, as a whole process: the smart list box, or a
// QTreeView over a plain vector model, in a shown 640 x 480 window with the same three columns
// and the same lines. Run by bench/smartlist_side_by_side.sh, which alternates the sides.
//
//   smartlist_side list|tree LINES
//
// Each phase is timed from the user's act to the window drawn again (its posted events processed
// and the window repainted):
//   add      the lines added one at a time (AddItem; the model's rows inserted one at a time),
//            their texts made beforehand in batches that are not timed
//   sort     a click on the first column's header: sorted by it, from the scrambled order
//   resort   a second click there: sorted the other way
//   jump     the vertical bar moved to lines a quarter, half, three quarters and all the way down
//            (past line 222,222 at a million lines), the median of those moves
//   page     the bar moved down by a page there, the median of 40 pages
// Each phase's CPU time is given beside its wall time. Peak memory is the process's high-water mark (VmHWM) after each phase, and the base before the
// window's list is made. After each sort every line's first cell is read back and checked in
// order, and a hash of the order is printed to compare the sides. Output: one "name value" a line.
#include <QAbstractTableModel>
#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QHeaderView>
#include <QScrollBar>
#include <QTest>
#include <QTreeView>
#include <algorithm>
#include <array>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <memory>
#include <utility>
#include <vector>

#include "platform/win/PictureSurface.h"
#include "smartlist/SmartListBox.h"

namespace {

// The cells of line i: keys in a scrambled order (7919 is prime to every count of lines asked
// for here, so the keys are all different), so that sorting has work to do.
std::array<QString, 3> Cells(int i, int lines)
{
    const int key = static_cast<int>((static_cast<int64_t>(i) * 7919) % lines);
    return {QStringLiteral("name %1").arg(key, 7, 10, QLatin1Char('0')), QStringLiteral("kind %1").arg(i % 7), QString::number(i)};
}

double MegabytesOf(const char* field)
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray& line : status.readAll().split('\n')) {
        if (line.startsWith(field))
            return line.mid(static_cast<int>(std::strlen(field))).trimmed().split(' ').front().toDouble() / 1024.0;
    }
    return 0;
}

void Report(const char* name, double value) { std::printf("%s %.3f\n", name, value); }

// The window drawn as the event loop would draw it, once the work left to the loop is done.
void Drawn(QWidget* window)
{
    QCoreApplication::sendPostedEvents();
    QApplication::processEvents();
    window->repaint();
    QApplication::processEvents();
}

// What one side is: a list in a window, whose lines can be added, sorted by a header click,
// scrolled by the vertical bar and read back.
class Side
{
public:
    virtual ~Side() = default;
    // The lines from..to - 1 made ready to add (not timed), then added.
    virtual void Make(int from, int to, int lines) = 0;
    virtual void AddMade() = 0;
    virtual void ClickFirstHeader() = 0;
    virtual QScrollBar* Bar() = 0;
    virtual int Count() = 0;
    virtual QString FirstCell(int line) = 0;

    QWidget window;
};

class ListSide : public Side
{
public:
    ListSide()
    {
        window.resize(640, 480);
        m_box->setGeometry(0, 0, 640, 480);
        window.show();
        m_box->SetColumns(3);
        m_box->SetColWidth(0, 3000);
        m_box->SetColWidth(1, 2400);
        m_box->SetColWidth(2, 2400);
        m_box->SetColHeader(0, QStringLiteral("Name"));
        m_box->SetColHeader(1, QStringLiteral("Kind"));
        m_box->SetColHeader(2, QStringLiteral("Number"));
        m_box->SetHeaders(true);
    }
    void Make(int from, int to, int lines) override
    {
        m_made.clear();
        for (int i = from; i < to; ++i) {
            const std::array<QString, 3> cells = Cells(i, lines);
            m_made.push_back(cells[0] + QLatin1Char('\t') + cells[1] + QLatin1Char('\t') + cells[2]);
        }
    }
    void AddMade() override
    {
        for (QString& line : m_made)
            m_box->AddItem(std::exchange(line, QString()));
    }
    void ClickFirstHeader() override
    {
        auto* header = m_box->findChild<QWidget*>(QStringLiteral("HeaderPicture"));
        QTest::mouseClick(header, Qt::LeftButton, {}, QPoint(100, header->height() / 2));
    }
    QScrollBar* Bar() override { return m_box->findChild<QScrollBar*>(QStringLiteral("ListVScrollBar")); }
    int Count() override { return m_box->ListCount(); }
    QString FirstCell(int line) override { return m_box->ColData(line, 0); }

private:
    SmartListBox* m_box = new SmartListBox(&window);
    std::vector<QString> m_made;
};

// A model over a vector of rows, as a program would hold its own rows; it sorts them itself.
class VectorModel : public QAbstractTableModel
{
public:
    int rowCount(const QModelIndex& parent = {}) const override { return parent.isValid() ? 0 : static_cast<int>(m_rows.size()); }
    int columnCount(const QModelIndex& parent = {}) const override { return parent.isValid() ? 0 : 3; }
    QVariant data(const QModelIndex& index, int role) const override
    {
        if (role != Qt::DisplayRole)
            return {};
        return m_rows[static_cast<size_t>(index.row())][static_cast<size_t>(index.column())];
    }
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override
    {
        if (orientation != Qt::Horizontal || role != Qt::DisplayRole)
            return {};
        static const char* const titles[] = {"Name", "Kind", "Number"};
        return QString::fromLatin1(titles[section]);
    }
    void sort(int column, Qt::SortOrder order) override
    {
        emit layoutAboutToBeChanged({}, QAbstractItemModel::VerticalSortHint);
        const auto c = static_cast<size_t>(column);
        std::stable_sort(m_rows.begin(), m_rows.end(), [&](const Row& a, const Row& b) {
            const int compared = QString::compare(a[c], b[c], Qt::CaseSensitive);
            return order == Qt::AscendingOrder ? compared < 0 : compared > 0;
        });
        emit layoutChanged({}, QAbstractItemModel::VerticalSortHint);
    }
    void Add(std::array<QString, 3> cells)
    {
        const int row = static_cast<int>(m_rows.size());
        beginInsertRows({}, row, row);
        m_rows.push_back(std::move(cells));
        endInsertRows();
    }
    const QString& Cell(int row, int column) const { return m_rows[static_cast<size_t>(row)][static_cast<size_t>(column)]; }

private:
    using Row = std::array<QString, 3>;
    std::vector<Row> m_rows;
};

class TreeSide : public Side
{
public:
    TreeSide()
    {
        window.resize(640, 480);
        m_view->setGeometry(0, 0, 640, 480);
        m_view->setRootIsDecorated(false);
        m_view->setModel(&m_model);
        m_view->header()->setSortIndicator(-1, Qt::AscendingOrder);
        m_view->setSortingEnabled(true);
        // The smart list's column widths: 3000 and 2400 twips at 15 twips a pixel.
        m_view->setColumnWidth(0, 200);
        m_view->setColumnWidth(1, 160);
        m_view->setColumnWidth(2, 160);
        window.show();
    }
    void Make(int from, int to, int lines) override
    {
        m_made.clear();
        for (int i = from; i < to; ++i)
            m_made.push_back(Cells(i, lines));
    }
    void AddMade() override
    {
        for (std::array<QString, 3>& cells : m_made)
            m_model.Add(std::move(cells));
    }
    void ClickFirstHeader() override
    {
        QHeaderView* header = m_view->header();
        QTest::mouseClick(header->viewport(), Qt::LeftButton, {}, QPoint(100, header->height() / 2));
    }
    QScrollBar* Bar() override { return m_view->verticalScrollBar(); }
    int Count() override { return m_model.rowCount(); }
    QString FirstCell(int line) override { return m_model.Cell(line, 0); }

private:
    VectorModel m_model;
    QTreeView* m_view = new QTreeView(&window);
    std::vector<std::array<QString, 3>> m_made;
};

double Seconds(const QElapsedTimer& clock) { return static_cast<double>(clock.nsecsElapsed()) / 1e9; }

// The CPU time the process has used so far: beside the wall time, as a busy machine weighs less on it.
double CpuSeconds()
{
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) / 1e9;
}

// Every line's first cell in order, one way or the other (a first click on the smart list's header
// sorts its sort column descending, the tree view's ascending); prints the way and a hash of the
// order.
bool CheckOrder(Side& side, const char* name)
{
    const int count = side.Count();
    const bool ascending = count < 2 || QString::compare(side.FirstCell(0), side.FirstCell(count - 1), Qt::CaseSensitive) <= 0;
    uint64_t hash = 1469598103934665603ull;
    QString before;
    bool inOrder = true;
    for (int i = 0; i < count; ++i) {
        const QString cell = side.FirstCell(i);
        if (i > 0) {
            const int compared = QString::compare(before, cell, Qt::CaseSensitive);
            inOrder = inOrder && (ascending ? compared <= 0 : compared >= 0);
        }
        for (const QChar c : cell)
            hash = (hash ^ c.unicode()) * 1099511628211ull;
        hash = (hash ^ '\n') * 1099511628211ull;
        before = cell;
    }
    std::printf("%s_order %s %s %016llx\n", name, ascending ? "ascending" : "descending", inOrder ? "ok" : "WRONG",
                static_cast<unsigned long long>(hash));
    return inOrder;
}

double Median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    const size_t n = values.size();
    return n == 0 ? 0 : n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

int Run(Side& side, int lines)
{
    Drawn(&side.window);
    Report("base_mb", MegabytesOf("VmRSS:"));
    QElapsedTimer clock;

    // The texts are made in batches between the timed adds, so neither side is timed making them
    // and neither holds more than a batch of them beside its lines.
    constexpr int kBatch = 10'000;
    qint64 adding = 0;
    double addingCpu = 0;
    for (int from = 0; from < lines; from += kBatch) {
        side.Make(from, std::min(lines, from + kBatch), lines);
        const double cpu = CpuSeconds();
        clock.start();
        side.AddMade();
        adding += clock.nsecsElapsed();
        addingCpu += CpuSeconds() - cpu;
    }
    const double cpu = CpuSeconds();
    clock.start();
    Drawn(&side.window);
    Report("add_s", static_cast<double>(adding + clock.nsecsElapsed()) / 1e9);
    Report("add_cpu_s", addingCpu + CpuSeconds() - cpu);
    Report("add_peak_mb", MegabytesOf("VmHWM:"));

    bool ok = true;
    for (const char* name : {"sort", "resort"}) {
        const double before = CpuSeconds();
        clock.start();
        side.ClickFirstHeader();
        Drawn(&side.window);
        Report((std::string(name) + "_s").c_str(), Seconds(clock));
        Report((std::string(name) + "_cpu_s").c_str(), CpuSeconds() - before);
        ok = CheckOrder(side, name) && ok;
    }
    Report("sort_peak_mb", MegabytesOf("VmHWM:"));

    QScrollBar* bar = side.Bar();
    std::vector<double> jumps;
    for (const double part : {0.25, 0.5, 0.75, 1.0}) {
        clock.start();
        bar->setValue(static_cast<int>(part * bar->maximum()));
        Drawn(&side.window);
        jumps.push_back(Seconds(clock) * 1e3);
    }
    Report("jump_ms", Median(jumps));
    bar->setValue(bar->maximum() * 3 / 4);
    Drawn(&side.window);
    std::vector<double> pages;
    for (int i = 0; i < 40; ++i) {
        clock.start();
        bar->triggerAction(QAbstractSlider::SliderPageStepAdd);
        Drawn(&side.window);
        pages.push_back(Seconds(clock) * 1e3);
    }
    Report("page_ms", Median(pages));
    std::printf("scrolled_to %d of %d\n", bar->value(), side.Count());
    Report("peak_mb", MegabytesOf("VmHWM:"));
    return ok ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc != 3 || (std::strcmp(argv[1], "list") != 0 && std::strcmp(argv[1], "tree") != 0)) {
        std::fprintf(stderr, "usage: %s list|tree LINES\n", argv[0]);
        return 2;
    }
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const int lines = std::atoi(argv[2]);
    std::unique_ptr<Side> side;
    if (std::strcmp(argv[1], "list") == 0)
        side = std::make_unique<ListSide>();
    else
        side = std::make_unique<TreeSide>();
    const int result = Run(*side, lines);
    std::fflush(stdout);
    // The process ends here: what the list holds is given back with the process, on both sides.
    std::_Exit(result);
}
