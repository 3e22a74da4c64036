// The smart list box over a long list: adding 10,000 lines (one column with markup; three
// columns), sorting them (Sorted = 1, a header click), repainting the visible page, scrolling by a
// line and by a page, and Refresh.
#include <QScrollBar>
#include <QWidget>
#include <benchmark/benchmark.h>
#include <memory>

#include "BenchSupport.h"
#include "platform/win/PictureSurface.h"
#include "smartlist/SmartListBox.h"
#include "testing/TempHome.h"

namespace {

constexpr int kLines = 10'000;

struct List
{
    std::unique_ptr<QWidget> window = std::make_unique<QWidget>();
    SmartListBox* box = new SmartListBox(window.get());

    explicit List(int columns)
    {
        window->resize(640, 480);
        box->setGeometry(0, 0, 640, 480);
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
        }
    }

    void Fill(int columns)
    {
        for (int i = 0; i < kLines; ++i) {
            // Keys in a scrambled order so that sorting has work to do.
            const int key = (i * 7919) % kLines;
            if (columns == 1)
                box->AddItem(QStringLiteral("item <B>%1</B> from <FONT COLOR=\"#0000FF\"><U>sender %2</U></FONT>").arg(key).arg(i));
            else
                box->AddItem(QStringLiteral("name %1\tkind %2\t%3").arg(key, 5, 10, QLatin1Char('0')).arg(i % 7).arg(i));
        }
    }

    void Paint()
    {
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
        benchmark::DoNotOptimize(list.box->ListCount());
    }
}
BENCHMARK(BM_AddItemOneColumnMarkup)->Unit(benchmark::kMillisecond);

void BM_AddItemThreeColumns(benchmark::State& state)
{
    for (auto _ : state) {
        List list(3);
        list.Fill(3);
        benchmark::DoNotOptimize(list.box->ListCount());
    }
}
BENCHMARK(BM_AddItemThreeColumns)->Unit(benchmark::kMillisecond);

void BM_SortAscending(benchmark::State& state)
{
    List list(3);
    list.Fill(3);
    for (auto _ : state) {
        list.box->SetSorted(0);
        list.box->SetSortCol(2);  // scrambles nothing; the sort below starts from the fill order
        list.box->SetSorted(1);
    }
}
BENCHMARK(BM_SortAscending)->Unit(benchmark::kMillisecond);

void BM_HeaderClickSort(benchmark::State& state)
{
    List list(3);
    list.Fill(3);
    for (auto _ : state)
        list.box->zClickSort();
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
    for (auto _ : state)
        list.box->Refresh();
}
BENCHMARK(BM_Refresh)->Unit(benchmark::kMillisecond);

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
