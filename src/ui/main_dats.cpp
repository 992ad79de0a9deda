// What the main window shows of the DAT files: the search window's extra line and
// the version window's list of the files loaded, or before the first drop, of the
// files waiting in the folder "dat".
#include <chrono>
#include <future>
#include <optional>
#include <thread>

#include "core/paths.h"
#include "files/read_ahead.h"
#include "main_window.h"
#include "qt_paths.h"
#include "userlist/lines.h"

namespace zider::ui {

namespace {

constexpr const char* kDatsAtFirstDrop = "次のDATファイルは最初のドロップで読み込まれます。";
// The folder is listed off the window's thread: on a share that does not answer,
// the version window opens after this long without the list.
constexpr std::chrono::milliseconds kListingWait{500};

// A file of the folder "dat" by its own name there: "name.dat", or for a member of
// a packed one "pack.zip|member.dat".
QString NameInFolder(const std::string& path, const std::string& datFolder) {
    const std::string prefix = JoinPath(datFolder, {});
    if (path.size() > prefix.size() && path.compare(0, prefix.size(), prefix) == 0) {
        return FromStdPath(path.substr(prefix.size()));
    }
    return FromStdPath(std::string(FileNameOf(path)));
}

// The folder's DAT files, or nothing when it could not be listed in time.
std::optional<std::vector<std::string>> ListWithin(const std::string& folder) {
    std::promise<std::vector<std::string>> promise;
    std::future<std::vector<std::string>> listed = promise.get_future();
    std::thread([promise = std::move(promise), folder]() mutable {
        const ReadWorkerScope counted;
        try {
            std::optional<Error> error;
            promise.set_value(DatFilesIn(folder, error));
        } catch (...) {
            promise.set_exception(std::current_exception());
        }
    }).detach();
    if (listed.wait_for(kListingWait) != std::future_status::ready) {
        return std::nullopt;
    }
    try {
        return listed.get();
    } catch (...) {
        return std::nullopt;
    }
}

}  // namespace

std::string MainWindow::SearchText() const {
    std::string text = SearchNotInList(list_);
    // Without DATs the text stays exactly the search's own.
    if (!dats_.Empty()) {
        text += NotInDatsLine(list_);
    }
    return text;
}

QString MainWindow::DatHeading(const LoadedDat& dat, const QString& more) const {
    const QString file = NameInFolder(dat.path, DatFolderPath(folder_));
    const std::string& own = dat.file.Title();
    if (own.empty()) {
        return more.isEmpty() ? file : file + QStringLiteral(" (") + more + QLatin1Char(')');
    }
    return FromStd(own) + QStringLiteral(" (") + file +
           (more.isEmpty() ? QString() : QStringLiteral(", ") + more) + QLatin1Char(')');
}

QStringList MainWindow::WaitingDatLines() const {
    if (!dats_.Empty() || dats_.Loaded() || folderMissing_) {
        return {};
    }
    const std::string datFolder = DatFolderPath(folder_);
    const std::optional<std::vector<std::string>> waiting = ListWithin(datFolder);
    if (!waiting || waiting->empty()) {
        return {};
    }
    QStringList lines{QString::fromUtf8(kDatsAtFirstDrop)};
    for (const std::string& path : *waiting) {
        lines.append(NameInFolder(path, datFolder));
    }
    return lines;
}

QStringList MainWindow::DatLines() const {
    QStringList lines;
    for (const LoadedDat& dat : dats_.Files()) {
        lines.append(DatHeading(dat, QStringLiteral("%1件").arg(dat.file.RomCount())));
    }
    return lines.isEmpty() ? WaitingDatLines() : lines;
}

}  // namespace zider::ui
