// The drop import of 5,000 files through the real main window (offscreen), on N
// reading threads, with hashes as the window always takes them, against the
// reference reader on N threads over the same files in the same run, hashing too;
// and how long a queued event waits while the import runs. The files are those of
// bench/support/corpus.h. With dat 1, the program folder holds a Logiqx DAT of
// 100,000 entries, among them one for each of the files, which judges every row.
// BM_DropOneZip5000 drops the corpus's one zip of all 5,000 files instead, against
// the limit's zip reader (support/limit.h) as a process.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QDropEvent>
#include <QElapsedTimer>
#include <QEvent>
#include <QMimeData>
#include <QUrl>
#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "files/heap_tuning.h"
#include "files/read_ahead.h"
#include "files/read_path.h"
#include "list/columns.h"
#include "list_views.h"
#include "main_window.h"
#include "support/corpus.h"
#include "support/dat_writer.h"
#include "support/limit.h"

namespace fs = std::filesystem;

namespace {

using zider::bench::kFiles;
using zider::bench::ReferenceRead;
using zider::bench::TheCorpus;

int Jobs(const benchmark::State& state) {
    return state.range(0) == 0 ? zider::DefaultReadJobs() : static_cast<int>(state.range(0));
}

// A program folder whose "dat" holds a DAT of every corpus file and filler entries
// up to 100,000, made at the first use.
fs::path DatProgram(const zider::bench::Corpus& corpus) {
    static const fs::path program = [&corpus] {
        constexpr int kEntries = 100000;
        std::vector<zider::test::DatEntry> entries;
        for (const auto& p : corpus.paths) {
            const auto read = zider::ReadRomFile(p, zider::ReadOptions{true});
            if (const auto* r = std::get_if<zider::RomRecord>(&read)) {
                const std::string name = fs::path(p).filename().string();
                entries.push_back({name + " (World)",
                                   name,
                                   std::to_string(r->FileSize),
                                   zider::HexCrc32(*r),
                                   zider::HexSha1(*r),
                                   {}});
            }
        }
        for (int i = static_cast<int>(entries.size()); i < kEntries; ++i) {
            char crc[9];
            std::snprintf(crc, sizeof crc, "%08X", static_cast<unsigned>(i) * 2654435761u);
            entries.push_back({"Filler " + std::to_string(i),
                               "filler" + std::to_string(i) + ".gb",
                               "1048576",
                               crc,
                               std::string(40, 'A'),
                               {}});
        }
        const fs::path folder = corpus.folder / "program-dat";
        fs::create_directories(folder / "dat");
        zider::test::WriteAll(folder / "dat" / "corpus.xml",
                              zider::test::DatText(zider::test::DatKind::Logiqx, entries));
        return folder;
    }();
    return program;
}

// A posted event that, handled, records how long it waited and posts itself again.
class QueuedProbe : public QObject {
  public:
    static constexpr QEvent::Type kType = static_cast<QEvent::Type>(QEvent::User + 41);

    void Start() {
        running_ = true;
        worst_ = 0;
        handled_ = 0;
        Post();
    }
    void Stop() { running_ = false; }
    double WorstMs() const { return worst_ / 1e6; }
    long Handled() const { return handled_; }

  protected:
    bool event(QEvent* e) override {
        if (e->type() != kType) {
            return QObject::event(e);
        }
        worst_ = std::max(worst_, clock_.nsecsElapsed() - postedAt_);
        ++handled_;
        if (running_) {
            Post();
        }
        return true;
    }

  private:
    void Post() {
        if (!clock_.isValid()) {
            clock_.start();
        }
        postedAt_ = clock_.nsecsElapsed();
        QCoreApplication::postEvent(this, new QEvent(kType));
    }

    QElapsedTimer clock_;
    qint64 postedAt_ = 0;
    qint64 worst_ = 0;
    long handled_ = 0;
    bool running_ = false;
};

void DropOnList(zider::ui::MainWindow& window, const QList<QUrl>& urls) {
    QWidget* target = window.RomView()->viewport();
    QMimeData mime;
    mime.setUrls(urls);
    const QPointF at(target->width() / 2.0, target->height() / 2.0);
    QDragEnterEvent enter(at.toPoint(), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(target, &enter);
    QDragMoveEvent move(at.toPoint(), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(target, &move);
    QDropEvent drop(at, Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(target, &drop);
}

template <typename Call>
double SecondsOf(Call&& call) {
    const auto t0 = std::chrono::steady_clock::now();
    call();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

// The main window reading on jobs threads with its own options otherwise (hashes
// taken), shown and with its first events run.
std::unique_ptr<zider::ui::MainWindow> ShownWindow(const fs::path& program, int jobs) {
    zider::ui::MainWindowOptions options;
    options.programFolder = program.string();
    options.readJobs = jobs;
    auto window = std::make_unique<zider::ui::MainWindow>(options);
    window->show();
    QCoreApplication::processEvents();
    return window;
}

// Seconds from the drop until the list holds rows rows and the import has ended,
// with the probe's events posted all along.
double TimedDrop(zider::ui::MainWindow& window, const QList<QUrl>& urls, int rows,
                 QueuedProbe& probe) {
    probe.Start();
    const double seconds = SecondsOf([&] {
        DropOnList(window, urls);
        // The list takes the drop at once and imports from the event loop.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(2);
        do {
            QCoreApplication::processEvents();
        } while ((window.Importing() || window.List().Count() < rows) &&
                 std::chrono::steady_clock::now() < deadline);
    });
    probe.Stop();
    QCoreApplication::processEvents();  // the probe's wait across the import's end
    return seconds;
}

void BM_DropImport5000(benchmark::State& state) {
    auto& corpus = TheCorpus();
    const int jobs = Jobs(state);
    QList<QUrl> urls;
    for (const auto& p : corpus.paths) {
        urls.push_back(QUrl::fromLocalFile(QString::fromStdString(p)));
    }
    const bool withDats = state.range(1) != 0;
    const fs::path program = withDats ? DatProgram(corpus) : corpus.folder / "program";
    fs::create_directories(program);
    benchmark::DoNotOptimize(ReferenceRead(corpus.paths, jobs, false));  // warm the cache

    double plainTotal = 0, importTotal = 0, worstWait = 0;
    int rows = 0;
    int judged = 0;
    QueuedProbe probe;
    for (auto _ : state) {
        const double plain =
            SecondsOf([&] { benchmark::DoNotOptimize(ReferenceRead(corpus.paths, jobs, true)); });
        const auto shown = ShownWindow(program, jobs);
        zider::ui::MainWindow& window = *shown;
        if (withDats) {
            // The DATs are loaded by a first drop, untimed (their load has a
            // benchmark of its own); the drop measured finds them loaded.
            window.ImportPaths({corpus.paths.front()});
            window.List().Clear();
        }

        const double import = TimedDrop(window, urls, kFiles, probe);

        state.SetIterationTime(import);
        plainTotal += plain;
        importTotal += import;
        worstWait = std::max(worstWait, probe.WorstMs());
        rows = window.List().Count();
        judged = 0;
        for (int j = 1; j <= rows; ++j) {
            judged += window.List().Text(j, zider::Column::DatCheck) == "OK";
        }
    }
    const double n = static_cast<double>(state.iterations());
    state.counters["jobs"] = jobs;
    state.counters["reference_ms"] = plainTotal / n * 1e3;
    state.counters["import_ms"] = importTotal / n * 1e3;
    state.counters["ratio"] = importTotal / plainTotal;
    state.counters["worst_event_wait_ms"] = worstWait;
    state.counters["rows"] = rows;
    state.counters["verified"] = judged;
    state.counters["MiB"] = static_cast<double>(corpus.bytes) / (1 << 20);
}

// One zip -9 of the 5,000 files dropped alone, against the limit's zip reader on as
// many threads, hashing as the window does.
void BM_DropOneZip5000(benchmark::State& state) {
    if (*zider::bench::LimitReader::Missing() != '\0') {
        state.SkipWithError(zider::bench::LimitReader::Missing());
        return;
    }
    auto& corpus = TheCorpus();
    const int jobs = Jobs(state);
    const QList<QUrl> urls = {QUrl::fromLocalFile(QString::fromStdString(corpus.bigZip))};
    const fs::path program = corpus.folder / "program";
    fs::create_directories(program);
    const zider::bench::LimitReader limit(zider::bench::LimitKind::Zips, {corpus.bigZip}, true);
    limit.Run(jobs);  // warm the cache
    double plainTotal = 0, importTotal = 0, worstWait = 0;
    QueuedProbe probe;
    for (auto _ : state) {
        const double plain = limit.Run(jobs).seconds;
        const double import = TimedDrop(*ShownWindow(program, jobs), urls, kFiles, probe);
        state.SetIterationTime(import);
        plainTotal += plain;
        importTotal += import;
        worstWait = std::max(worstWait, probe.WorstMs());
    }
    const double n = static_cast<double>(state.iterations());
    state.counters["reference_ms"] = plainTotal / n * 1e3;
    state.counters["import_ms"] = importTotal / n * 1e3;
    state.counters["ratio"] = importTotal / plainTotal;
    state.counters["worst_event_wait_ms"] = worstWait;
}
BENCHMARK(BM_DropOneZip5000)
    ->Arg(1)
    ->Arg(0)
    ->ArgName("jobs")
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(5);

// The same import with no window at all: what the list layer alone costs.
class NoWindow : public zider::ImportProgress {
  public:
    void PhaseBegun(zider::ImportPhase, int) override {}
    void StepBegun(zider::ImportPhase, int, int, std::string_view) override {}
    void RunPendingEvents() override {}
};

// Read at each step on the importing thread, hashing as the window does, against the
// reference on one thread.
void BM_ImportWithoutWindow5000(benchmark::State& state) {
    auto& corpus = TheCorpus();
    const std::string program = (corpus.folder / "program").string();
    fs::create_directories(program);
    benchmark::DoNotOptimize(ReferenceRead(corpus.paths, 1, true));
    zider::ImportOptions options;
    options.read.hashes = true;
    double plainTotal = 0, importTotal = 0;
    for (auto _ : state) {
        const auto p0 = std::chrono::steady_clock::now();
        benchmark::DoNotOptimize(ReferenceRead(corpus.paths, 1, true));
        const auto i0 = std::chrono::steady_clock::now();
        zider::RomList list;
        zider::UserList users;
        NoWindow host;
        zider::ImportDroppedFiles(list, users, program, corpus.paths, host, options);
        const auto i1 = std::chrono::steady_clock::now();
        state.SetIterationTime(std::chrono::duration<double>(i1 - i0).count());
        plainTotal += std::chrono::duration<double>(i0 - p0).count();
        importTotal += std::chrono::duration<double>(i1 - i0).count();
    }
    const double n = static_cast<double>(state.iterations());
    state.counters["plain_ms"] = plainTotal / n * 1e3;
    state.counters["import_ms"] = importTotal / n * 1e3;
    state.counters["ratio"] = importTotal / plainTotal;
}
BENCHMARK(BM_ImportWithoutWindow5000)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(5);

BENCHMARK(BM_DropImport5000)
    ->ArgsProduct({{1, 2, 4, 0}, {0, 1}})
    ->ArgNames({"jobs", "dat"})
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(5);

}  // namespace

int main(int argc, char** argv) {
    // The heap as the program sets it up, so that the import is timed as it runs there.
    zider::TuneHeapForReading();
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QApplication::setQuitOnLastWindowClosed(false);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
