// Start-up to the shown main window, a header click sorting 20,000 rows, and the
// collection window's text for 20,000 rows against a DAT of 100,000 entries.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QHeaderView>
#include <QTemporaryDir>
#include <QTest>
#include <cstdio>
#include <memory>
#include <string>

#include "collection_window.h"
#include "dat/dat_file.h"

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

constexpr int kDatEntries = 100000;
constexpr int kCollectionRows = 20000;

std::string Hex(std::uint64_t value, int digits) {
    std::string text(static_cast<std::size_t>(digits), '0');
    for (int i = digits - 1; i >= 0 && value != 0; --i, value >>= 4) {
        text[static_cast<std::size_t>(i)] = "0123456789abcdef"[value & 0xF];
    }
    return text;
}

// Entry i: a game of one rom, its hashes made from i, as a No-Intro set writes them.
std::string EntryCrc(int i) {
    return Hex(static_cast<std::uint64_t>(i) * 2654435761u, 8);
}
std::string EntrySha1(int i) {
    const auto x = static_cast<std::uint64_t>(i) * 0x9E3779B97F4A7C15ULL;
    return Hex(x, 16) + Hex(~x, 16) + Hex(static_cast<std::uint64_t>(i), 8);
}
std::string EntryGame(int i) {
    return "Some Game Title Number " + std::to_string(i) + " (Japan) (Rev 1)";
}

// A program folder whose DAT holds 100,000 entries, loaded by a drop of one file, and
// a list of 20,000 rows: every second row a known good dump, every tenth bearing a
// known rom's name with other bytes, the rest unknown; one content in fifty twice.
std::unique_ptr<MainWindow> CollectionWindowOfSize() {
    const QString folder = env->dir.path();
    QDir(folder).mkpath(QStringLiteral("dat"));
    std::string dat = "clrmamepro ( name \"Bench\" )\n";
    for (int i = 0; i < kDatEntries; ++i) {
        dat += "game ( name \"" + EntryGame(i) + "\" rom ( name \"" + EntryGame(i) +
               ".gbc\" size 32768 crc " + EntryCrc(i) + " sha1 " + EntrySha1(i) + " ) )\n";
    }
    QFile file(folder + QStringLiteral("/dat/bench.dat"));
    if (!file.open(QIODevice::WriteOnly) ||
        file.write(dat.data(), static_cast<qint64>(dat.size())) !=
            static_cast<qint64>(dat.size())) {
        return nullptr;
    }
    file.close();
    QFile rom(folder + QStringLiteral("/drop.gb"));
    if (!rom.open(QIODevice::WriteOnly) || rom.write(QByteArray(32768, '\0')) != 32768) {
        return nullptr;
    }
    rom.close();
    auto w = env->Make();
    ShowAndWait(*w);
    w->ImportPaths({ToStdPath(rom.fileName())});
    if (w->Dats().Files().size() != 1) {
        return nullptr;
    }
    for (int i = 0; i < kCollectionRows; ++i) {
        const int entry = (i * 5) % kDatEntries;
        const bool known = i % 2 == 0;
        const int bytes = i % 50 == 3 ? entry + kDatEntries - 1 : entry + (known ? 0 : kDatEntries);
        RomRecord r = Record(i);
        r.FileSize = 32768;
        r.CRC32 = ParseCrcText(EntryCrc(bytes));
        r.SHA1 = ParseSha1Text(EntrySha1(bytes));
        const std::string name =
            i % 10 == 1 ? EntryGame(entry) + ".gbc" : std::to_string(i) + ".gbc";
        r.FilePath = "/roms/set/" + name;
        w->List().InsertTop(name, r);
    }
    return w;
}

// F6: the report of the rows, the lines made of it and the window shown and drawn
// with them (target: under 50 ms).
void BM_CollectionWindowFirstText(benchmark::State& state) {
    auto w = CollectionWindowOfSize();
    if (w == nullptr) {
        state.SkipWithError("the DAT was not loaded");
        return;
    }
    for (auto _ : state) {
        w->SearchDats();
        w->CollectionWin()->TextBox()->viewport()->repaint();
        state.PauseTiming();
        w->SearchDats();
        QCoreApplication::processEvents();
        state.ResumeTiming();
    }
    state.counters["rows"] = w->List().Count();
    state.counters["lines"] = static_cast<double>(w->CollectionWin()->TextBox()->Lines().size());
}

// A row gone from the list while the window is shown, the reader far down its text:
// the new text, the view kept and drawn again (target: under 50 ms).
void BM_CollectionWindowUpdate(benchmark::State& state) {
    auto w = CollectionWindowOfSize();
    if (w == nullptr) {
        state.SkipWithError("the DAT was not loaded");
        return;
    }
    w->SearchDats();
    LineView* box = w->CollectionWin()->TextBox();
    box->SetTopLine(static_cast<int>(box->Lines().size() / 2));
    box->Select({box->TopLine() + 3, 2}, {box->TopLine() + 3, 10});
    for (auto _ : state) {
        state.PauseTiming();
        w->List().SetSelectedIndex(1 + static_cast<int>(state.iterations() % 1000));
        w->List().DeleteSelected();
        state.ResumeTiming();
        w->UpdateCollectionWindow();
        box->viewport()->repaint();
    }
    state.counters["lines"] = static_cast<double>(box->Lines().size());
    state.counters["top"] = box->TopLine();
}

}  // namespace

// The first run of a process: fonts, styles and the platform are loaded here.
BENCHMARK(BM_StartupToShownWindow)
    ->Name("StartupToShownWindow/cold")
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_StartupToShownWindow)
    ->Name("StartupToShownWindow/warm")
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_HeaderClickSorts20000Rows)->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CollectionWindowFirstText)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CollectionWindowUpdate)->Unit(benchmark::kMillisecond);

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
