// The smart list box over a long list: adding 10,000 lines (one column with markup; three
// columns, also to a list not shown yet; three columns with footer totals shown, also at 100,000
// lines), one line added to
// 100,000 with totals shown, filling a sorted list, the heap a line takes, sorting them
// (Sorted = 1, a header click), repainting the visible page, scrolling by a line and by a page,
// and Refresh. Beside them, Qt's own lists doing the same in the same run: a QListWidget (one
// column), a QTreeWidget and a QTableView over a model of its own (three columns) filled with
// the same strings, sorted, and their page drawn. Every side finishes its
// work before the clock stops: the events it posted (Qt's lists lay out there, the smart list
// prints its footer totals there) are processed and its page is drawn. Run them interleaved for
// figures side by side:
//   smartlist_bench --benchmark_repetitions=5 --benchmark_enable_random_interleaving=true
//                   --benchmark_report_aggregates_only=true   (one command line)
#include <QAbstractTableModel>
#include <QApplication>
#include <QHeaderView>
#include <QListWidget>
#include <QScrollBar>
#include <QTableView>
#include <QTreeWidget>
#include <QWidget>
#include <benchmark/benchmark.h>
#include <malloc.h>
#include <memory>
#include <vector>

#include "BenchSupport.h"
#include "platform/win/PictureSurface.h"
#include "smartlist/SmartListBox.h"
#include "testing/TempHome.h"

namespace {

constexpr int kLines = 10'000;

// Line i of a list: keys in a scrambled order so that sorting has work to do.
QString LineText(int columns, int i, int lines = kLines)
{
    const int key = static_cast<int>((static_cast<int64_t>(i) * 7919) % lines);
    if (columns == 1)
        return QStringLiteral("item <B>%1</B> from <FONT COLOR=\"#0000FF\"><U>sender %2</U></FONT>").arg(key).arg(i);
    return QStringLiteral("name %1\tkind %2\t%3").arg(key, 5, 10, QLatin1Char('0')).arg(i % 7).arg(i);
}

// The work a widget left to the event loop: posted events, delayed layouts, timers due now.
void FinishPostedWork()
{
    QCoreApplication::sendPostedEvents();
    QApplication::processEvents();
}

// What a widget's viewport shows now, rasterised as a paint would, once its posted work is done.
void PaintViewport(QWidget* viewport)
{
    FinishPostedWork();
    QPixmap page(viewport->size());
    viewport->render(&page);
    benchmark::DoNotOptimize(page);
}

struct List
{
    std::unique_ptr<QWidget> window = std::make_unique<QWidget>();
    SmartListBox* box = new SmartListBox(window.get());

    explicit List(int columns, bool footerTotals = false, bool shown = true)
    {
        window->resize(640, 480);
        box->setGeometry(0, 0, 640, 480);
        if (shown)
            window->show();
        if (columns == 1) {
            box->ColWidth(0);
        } else {
            box->SetColumns(3);
            box->SetColWidth(0, 3000);
            box->SetColWidth(1, 2400);
            box->SetColWidth(2, 2400);
            box->SetColHeader(0, QStringLiteral("Name"));
            box->SetColFooter(2, QStringLiteral("&SUM"));
            box->SetHeaders(true);
            if (footerTotals) {
                box->SetColFooter(0, QStringLiteral("&CNT names"));
                box->SetFooters(true);
            }
        }
    }

    void Fill(int columns, int lines = kLines)
    {
        for (int i = 0; i < lines; ++i)
            box->AddItem(LineText(columns, i, lines));
    }

    void Paint()
    {
        FinishPostedWork();
        auto* list = box->findChild<PictureSurface*>(QStringLiteral("ListPicture"));
        auto* frame = box->findChild<QWidget*>(QStringLiteral("PictureFrame"));
        // What the frame shows of the canvas, rasterised as a paint would.
        QPixmap page(frame->size());
        list->render(&page, QPoint(), QRegion(QRect(-list->pos(), frame->size())));
        benchmark::DoNotOptimize(page);
    }
};

void BM_AddItemOneColumnMarkup(benchmark::State& state)
{
    for (auto _ : state) {
        List list(1);
        list.Fill(1);
        list.Paint();
        benchmark::DoNotOptimize(list.box->ListCount());
    }
}
BENCHMARK(BM_AddItemOneColumnMarkup)->Unit(benchmark::kMillisecond);

void BM_AddItemThreeColumns(benchmark::State& state)
{
    for (auto _ : state) {
        List list(3);
        list.Fill(3);
        list.Paint();
        benchmark::DoNotOptimize(list.box->ListCount());
    }
}
BENCHMARK(BM_AddItemThreeColumns)->Unit(benchmark::kMillisecond);

// The three-column lines added to a list whose window is shown only once it is filled, as a
// dialog fills its lists before it opens.
void BM_AddItemThreeColumnsBeforeShown(benchmark::State& state)
{
    for (auto _ : state) {
        List list(3, false, false);
        list.Fill(3, static_cast<int>(state.range(0)));
        list.window->show();
        list.Paint();
        benchmark::DoNotOptimize(list.box->ListCount());
    }
}
BENCHMARK(BM_AddItemThreeColumnsBeforeShown)->Arg(kLines)->Arg(100'000)->Unit(benchmark::kMillisecond);

// The three-column lines with the footer strip shown and its totals (&CNT, &SUM) kept up, beside
// the same lines without footers; the argument is the number of lines.
void BM_AddItemFooterTotals(benchmark::State& state, bool footerTotals)
{
    for (auto _ : state) {
        List list(3, footerTotals);
        list.Fill(3, static_cast<int>(state.range(0)));
        list.Paint();
        benchmark::DoNotOptimize(list.box->ListCount());
    }
}
BENCHMARK_CAPTURE(BM_AddItemFooterTotals, WithTotals, true)->Arg(1000)->Arg(kLines)->Arg(100'000)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_AddItemFooterTotals, NoFooters, false)->Arg(1000)->Arg(kLines)->Arg(100'000)->Unit(benchmark::kMillisecond);

// One line added to a list of 100,000 with its footer totals shown, the totals printed after it.
void BM_AddOneLineToAHundredThousandWithTotals(benchmark::State& state)
{
    List list(3, true);
    list.Fill(3, 100'000);
    list.Paint();
    int i = 0;
    for (auto _ : state) {
        list.box->AddItem(LineText(3, ++i));
        FinishPostedWork();
        benchmark::DoNotOptimize(list.box->FooterText(2));
    }
}
BENCHMARK(BM_AddOneLineToAHundredThousandWithTotals)->Unit(benchmark::kMicrosecond);

// A sorted list (ascending on the first column) filled line by line; the argument is the number
// of lines.
void BM_AddItemSorted(benchmark::State& state)
{
    for (auto _ : state) {
        List list(3);
        list.box->SetSorted(1);
        list.Fill(3, static_cast<int>(state.range(0)));
        list.Paint();
        benchmark::DoNotOptimize(list.box->ListCount());
    }
}
BENCHMARK(BM_AddItemSorted)->Arg(1000)->Arg(kLines)->Arg(100'000)->Unit(benchmark::kMillisecond);

// The heap a three-column line takes in a list of 100,000 (the counter bytes_per_line).
void BM_MemoryPerLine(benchmark::State& state)
{
    constexpr int kMany = 100'000;
    for (auto _ : state) {
        const size_t before = mallinfo2().uordblks;
        List list(3);
        list.Fill(3, kMany);
        list.Paint();
        state.counters["bytes_per_line"] = static_cast<double>(mallinfo2().uordblks - before) / kMany;
    }
}
BENCHMARK(BM_MemoryPerLine)->Iterations(1)->Unit(benchmark::kMillisecond);

void BM_SortAscending(benchmark::State& state)
{
    List list(3);
    list.Fill(3);
    for (auto _ : state) {
        list.box->SetSorted(0);
        list.box->SetSortCol(2);  // scrambles nothing; the sort below starts from the fill order
        list.box->SetSorted(1);
        FinishPostedWork();
    }
}
BENCHMARK(BM_SortAscending)->Unit(benchmark::kMillisecond);

void BM_HeaderClickSort(benchmark::State& state)
{
    List list(3);
    list.Fill(3);
    for (auto _ : state) {
        list.box->zClickSort();
        list.Paint();
    }
}
BENCHMARK(BM_HeaderClickSort)->Unit(benchmark::kMillisecond);

void BM_RepaintPage(benchmark::State& state)
{
    List list(3);
    list.Fill(3);
    auto* bar = list.box->findChild<QScrollBar*>(QStringLiteral("ListVScrollBar"));
    bar->setValue(5000);
    for (auto _ : state)
        list.Paint();
}
BENCHMARK(BM_RepaintPage)->Unit(benchmark::kMillisecond);

void BM_ScrollByLine(benchmark::State& state)
{
    List list(3);
    list.Fill(3);
    auto* bar = list.box->findChild<QScrollBar*>(QStringLiteral("ListVScrollBar"));
    int value = 100;
    for (auto _ : state) {
        bar->setValue(++value % kLines);
        list.Paint();
    }
}
BENCHMARK(BM_ScrollByLine)->Unit(benchmark::kMillisecond);

void BM_ScrollByPage(benchmark::State& state)
{
    List list(3);
    list.Fill(3);
    auto* bar = list.box->findChild<QScrollBar*>(QStringLiteral("ListVScrollBar"));
    int value = 100;
    for (auto _ : state) {
        value = (value + bar->pageStep()) % kLines;
        bar->setValue(value);
        list.Paint();
    }
}
BENCHMARK(BM_ScrollByPage)->Unit(benchmark::kMillisecond);

void BM_Refresh(benchmark::State& state)
{
    List list(3);
    list.Fill(3);
    for (auto _ : state) {
        list.box->Refresh();
        FinishPostedWork();
    }
}
BENCHMARK(BM_Refresh)->Unit(benchmark::kMillisecond);

// ---- Qt's own lists with the same lines ----

// A QListWidget of the one-column lines (their text as it stands) or a QTreeWidget of the
// three-column lines split at the tabs, in a shown window of the smart list's size.
struct QtList
{
    std::unique_ptr<QWidget> window = std::make_unique<QWidget>();
    QListWidget* list = nullptr;
    QTreeWidget* tree = nullptr;

    explicit QtList(int columns)
    {
        window->resize(640, 480);
        if (columns == 1) {
            list = new QListWidget(window.get());
            list->setGeometry(0, 0, 640, 480);
        } else {
            tree = new QTreeWidget(window.get());
            tree->setGeometry(0, 0, 640, 480);
            tree->setColumnCount(3);
            tree->setHeaderLabels({QStringLiteral("Name"), QString(), QString()});
            tree->setRootIsDecorated(false);
        }
        window->show();
    }

    void Fill(int columns)
    {
        for (int i = 0; i < kLines; ++i) {
            if (list)
                list->addItem(LineText(columns, i));
            else
                tree->addTopLevelItem(new QTreeWidgetItem(LineText(columns, i).split(QLatin1Char('\t'))));
        }
    }

    QWidget* Viewport() const { return list ? list->viewport() : tree->viewport(); }
};

void BM_QListWidgetAddOneColumn(benchmark::State& state)
{
    for (auto _ : state) {
        QtList qt(1);
        qt.Fill(1);
        PaintViewport(qt.Viewport());
        benchmark::DoNotOptimize(qt.list->count());
    }
}
BENCHMARK(BM_QListWidgetAddOneColumn)->Unit(benchmark::kMillisecond);

void BM_QTreeWidgetAddThreeColumns(benchmark::State& state)
{
    for (auto _ : state) {
        QtList qt(3);
        qt.Fill(3);
        PaintViewport(qt.Viewport());
        benchmark::DoNotOptimize(qt.tree->topLevelItemCount());
    }
}
BENCHMARK(BM_QTreeWidgetAddThreeColumns)->Unit(benchmark::kMillisecond);

// A table view over a model that holds the three-column lines split at the tabs; the argument
// is the number of lines.
class LineModel : public QAbstractTableModel
{
public:
    int rowCount(const QModelIndex& parent = {}) const override { return parent.isValid() ? 0 : static_cast<int>(m_rows.size()); }
    int columnCount(const QModelIndex& parent = {}) const override { return parent.isValid() ? 0 : 3; }
    QVariant data(const QModelIndex& index, int role) const override
    {
        if (role != Qt::DisplayRole)
            return {};
        return m_rows[static_cast<size_t>(index.row())].value(index.column());
    }
    void Add(const QString& line)
    {
        const int row = static_cast<int>(m_rows.size());
        beginInsertRows({}, row, row);
        m_rows.push_back(line.split(QLatin1Char('\t')));
        endInsertRows();
    }

private:
    std::vector<QStringList> m_rows;
};

void BM_QTableViewModelAddThreeColumns(benchmark::State& state)
{
    const int lines = static_cast<int>(state.range(0));
    for (auto _ : state) {
        QWidget window;
        window.resize(640, 480);
        LineModel model;
        auto* view = new QTableView(&window);
        view->setGeometry(0, 0, 640, 480);
        view->setModel(&model);
        window.show();
        for (int i = 0; i < lines; ++i)
            model.Add(LineText(3, i, lines));
        PaintViewport(view->viewport());
        benchmark::DoNotOptimize(model.rowCount());
    }
}
BENCHMARK(BM_QTableViewModelAddThreeColumns)->Arg(kLines)->Arg(100'000)->Unit(benchmark::kMillisecond);

// The smart list's header click flips the order of the first column; Qt's lists do the same.
void BM_QTreeWidgetSort(benchmark::State& state)
{
    QtList qt(3);
    qt.Fill(3);
    bool ascending = true;
    for (auto _ : state) {
        qt.tree->sortItems(0, ascending ? Qt::AscendingOrder : Qt::DescendingOrder);
        ascending = !ascending;
        PaintViewport(qt.Viewport());
    }
}
BENCHMARK(BM_QTreeWidgetSort)->Unit(benchmark::kMillisecond);

void BM_QListWidgetSort(benchmark::State& state)
{
    QtList qt(1);
    qt.Fill(1);
    bool ascending = true;
    for (auto _ : state) {
        qt.list->sortItems(ascending ? Qt::AscendingOrder : Qt::DescendingOrder);
        ascending = !ascending;
        PaintViewport(qt.Viewport());
    }
}
BENCHMARK(BM_QListWidgetSort)->Unit(benchmark::kMillisecond);

// The one-column list sorted by a header click, beside QListWidget's sort.
void BM_HeaderClickSortOneColumn(benchmark::State& state)
{
    List list(1);
    list.Fill(1);
    for (auto _ : state) {
        list.box->zClickSort();
        list.Paint();
    }
}
BENCHMARK(BM_HeaderClickSortOneColumn)->Unit(benchmark::kMillisecond);

// One line of 80,000 FONT COLOR tags without quotes (printed as text), added and refreshed.
void BM_AddItemUnquotedColourTags(benchmark::State& state)
{
    const QString line = QStringLiteral("<FONT COLOR=red>").repeated(80'000);
    for (auto _ : state) {
        List list(1);
        list.box->AddItem(line);
        list.box->Refresh();
        benchmark::DoNotOptimize(list.box->ListCount());
    }
}
BENCHMARK(BM_AddItemUnquotedColourTags)->Unit(benchmark::kMillisecond);

// 1,000 lines added with tracing on: every member writes its lines to a trace file.
void BM_AddItemTraced(benchmark::State& state)
{
    TempHome home;
    for (auto _ : state) {
        List list(1);
        list.box->SetDisplayName(QStringLiteral("slbBench"));
        list.box->SetDebugFlag(true);
        for (int i = 0; i < 1000; ++i)
            list.box->AddItem(QStringLiteral("item <B>%1</B>\twith a tab").arg(i));
        benchmark::DoNotOptimize(list.box->ListCount());
    }
}
BENCHMARK(BM_AddItemTraced)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) { return RunBenchmarks(argc, argv); }
