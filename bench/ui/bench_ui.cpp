// Start-up to the shown main window, and a header click sorting 20,000 rows.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QHeaderView>
#include <QTemporaryDir>
#include <QTest>
#include <memory>
#include <string>

#include "list_views.h"
#include "main_window.h"
#include "prompter.h"
#include "qt_paths.h"

using namespace zider;
using namespace zider::ui;

namespace {

// Answers at once, so a prompt never leaves a benchmark waiting for a click.
class SilentPrompter : public Prompter {
  public:
    bool AskOkCancel(QWidget*, const QString&, BoxIcon) override { return true; }
    void Tell(QWidget*, const QString&, BoxIcon, const QString&) override {}
};

// Make hands the window a raw pointer to the prompter, so an Env must outlive the windows it
// makes.
struct Env {
    QTemporaryDir dir;
    SilentPrompter prompter;

    std::unique_ptr<MainWindow> Make() {
        MainWindowOptions o;
        o.programFolder = ToStdPath(dir.path());
        o.prompter = &prompter;
        o.endProgram = [] {};
        return std::make_unique<MainWindow>(o);
    }
};

// Set by main once the QApplication exists, since the benchmark functions take no argument for it.
Env* env = nullptr;

void ShowAndWait(MainWindow& w) {
    w.show();
    // The window handle is null until the native window exists, and exposure arrives as an event,
    // so the loop has to keep processing events.
    while (!w.windowHandle() || !w.windowHandle()->isExposed()) {
        QCoreApplication::processEvents();
    }
    QCoreApplication::processEvents();
}

void BM_StartupToShownWindow(benchmark::State& state) {
    for (auto _ : state) {
        auto w = env->Make();
        ShowAndWait(*w);
        // Tearing the window down is not start-up: it stays off the clock, and the events left
        // over are handled before the next run.
        state.PauseTiming();
        w.reset();
        QCoreApplication::processEvents();
        state.ResumeTiming();
    }
}

// 7919 shares no factor with 20000, so rows 0 to 19999 get distinct titles in scattered order: 1
// gives TITLE7919, 3 gives 23757 - 20000, TITLE3757.
RomRecord Record(int i) {
    RomRecord r;
    r.FileSize = 32768 << (i % 6);
    r.CartName = "TITLE" + std::to_string((i * 7919) % 20000);
    r.SGB = i % 2 ? "Yes" : "No";
    r.CGB = i % 3 ? "Yes" : "No";
    r.CartType = "MBC1+RAM+BATTERY";
    r.ROMSize = "512KB";
    r.RAMSize = "8KB";
    r.Country = "Japan";
    r.Licence = "Nintendo";
    r.Ver = "0";
    r.BootCode = "NOP JP 0150";
    r.ScrollCode = "OK";
    r.InfoSum = "OK";
    r.CheckSum = "OK(" + std::to_string(10000 + (i * 31) % 50000) + ")";
    r.FilePath = "/roms/set/" + std::to_string(i) + ".gb";
    return r;
}

void BM_HeaderClickSorts20000Rows(benchmark::State& state) {
    auto w = env->Make();
    ShowAndWait(*w);
    for (int i = 0; i < 20000; ++i) {
        // Names are scattered the same way: 1 gives game4729. The largest product, 19999 * 104729,
        // still fits a 32-bit int; from i = 20506 it would not.
        w->List().InsertTop("game" + std::to_string((i * 104729) % 20000) + ".gb", Record(i));
    }
    RomListView* view = w->RomView();
    view->selectRow(10);
    QHeaderView* header = view->horizontalHeader();
    const int column = static_cast<int>(state.range(0));
    // Five pixels inside the section's left edge, in the coordinates of the viewport that receives
    // the click.
    const QPoint at(header->sectionViewportPosition(column) + 5, header->height() / 2);
    QCoreApplication::processEvents();
    for (auto _ : state) {
        QTest::mouseClick(header->viewport(), Qt::LeftButton, {}, at);
        // The click counts until the list is drawn in its new order.
        view->viewport()->repaint();
    }
    state.counters["rows"] = w->List().Count();
}

}  // namespace

// The first run of a process: fonts, styles and the platform are loaded here.
BENCHMARK(BM_StartupToShownWindow)
    ->Name("StartupToShownWindow/cold")
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);
// Registered after the cold case, so by default it runs when that one has already done the
// loading.
BENCHMARK(BM_StartupToShownWindow)
    ->Name("StartupToShownWindow/warm")
    ->Unit(benchmark::kMillisecond);
// The arguments are column indexes.
BENCHMARK(BM_HeaderClickSorts20000Rows)->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv) {
    // Has to precede the QApplication, which picks its platform plugin when constructed; offscreen
    // needs no display.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QElapsedTimer sinceStart;
    sinceStart.start();
    QApplication app(argc, argv);
    Env e;
    env = &e;
    benchmark::Initialize(&argc, argv);
    // Initialize removes the flags it knows, so whatever remains besides the program name is an
    // error.
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) {
        return 1;
    }
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    env = nullptr;
    return 0;
}
