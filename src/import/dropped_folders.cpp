#include "import/dropped_folders.h"

#include <atomic>
#include <chrono>
#include <exception>
#include <filesystem>
#include <future>
#include <memory>
#include <mutex>
#include <new>
#include <system_error>
#include <thread>
#include <utility>

#include "core/paths.h"
#include "files/native_path.h"
#include "files/read_ahead.h"
#include "files/rom_names.h"
#include "import/import.h"

namespace zider {

namespace {

namespace fs = std::filesystem;

// How long the window's thread waits for the walk before it lets events run again.
constexpr std::chrono::milliseconds kWaitSlice{10};

// The names the lister reads.
bool TakenName(std::string_view name) {
    return EndsLikeRomName(name) || IsArchiveName(name);
}

// A folder, or a link to one: the user chose it, as a folder named to the lister.
bool IsFolder(const std::string& path) {
    std::error_code ec;
    return fs::is_directory(NativePath(path), ec);
}

// Thrown from the walk's callback to leave a walk nobody waits for any more.
struct WalkStopped {};

// What the walking thread and the window's thread share. The window's thread only
// reads the news and asks for the stop; the lists stay the walk's own until it ends.
struct SharedWalk {
    std::mutex mutex;
    FolderWalkNews news;  // under mutex
    bool fresh = false;   // under mutex: news not yet told
    std::atomic<bool> stop{false};

    bool Tell(const FolderWalkNews& latest) {
        {
            const std::lock_guard lock(mutex);
            news = latest;
            fresh = true;
        }
        return !stop.load(std::memory_order_relaxed);
    }
    std::optional<FolderWalkNews> Take() {
        const std::lock_guard lock(mutex);
        if (!fresh) {
            return std::nullopt;
        }
        fresh = false;
        return news;
    }
};

// Opens the drop's folders, the dropped paths alone when the walk cannot run.
OpenedDrop OpenGuarded(const std::vector<std::string>& paths, const FolderWalk& walk,
                       SharedWalk& shared, const RomNameRule& names) {
    try {
        return OpenDroppedFolders(
            paths, walk, [&shared](const FolderWalkNews& n) { return shared.Tell(n); }, names);
    } catch (const WalkStopped&) {
        return {};
    }
}

}  // namespace

void WalkFolder(const std::string& folder, const FilesFound& found, std::vector<Error>& unread,
                const RomNameRule& names) {
    WalkOperands(
        {folder},
        [&names](std::string_view name) { return names.Takes(name) || IsArchiveName(name); }, found,
        unread);
}

bool MayHoldFolders(const std::vector<std::string>& paths) {
    for (const std::string& path : paths) {
        if (!TakenName(FileNameOf(path))) {
            return true;
        }
    }
    return false;
}

OpenedDrop OpenDroppedFolders(const std::vector<std::string>& paths, const FolderWalk& walk,
                              const std::function<bool(const FolderWalkNews&)>& news,
                              const RomNameRule& names) {
    OpenedDrop opened;
    opened.paths.reserve(paths.size());
    for (const std::string& path : paths) {
        opened.paths.push_back(path);
        if (TakenName(FileNameOf(path)) || !IsFolder(path)) {
            continue;
        }
        FolderWalkNews latest{WithoutTrailingSeparators(path), 0};
        if (news && !news(latest)) {
            throw WalkStopped{};
        }
        const FilesFound found = [&](std::vector<std::string>& run) {
            latest.found += static_cast<int>(run.size());
            for (std::string& file : run) {
                opened.paths.push_back(std::move(file));
            }
            if (news && !news(latest)) {
                throw WalkStopped{};
            }
        };
        try {
            walk ? walk(latest.folder, found, opened.unread)
                 : WalkFolder(latest.folder, found, opened.unread, names);
        } catch (const std::bad_alloc&) {
            // The files found before memory ran out keep their steps.
            opened.unread.push_back(Error{Failure::OutOfMemory, latest.folder, {}});
        }
    }
    return opened;
}

bool DroppedPaths::OpenFolders(const FolderWalk& walk, ImportProgress& progress,
                               std::vector<Error>& unread, const RomNameRule& names) {
    if (!MayHoldFolders(dropped_)) {
        return true;
    }
    auto shared = std::make_shared<SharedWalk>();
    auto promise = std::make_shared<std::promise<OpenedDrop>>();
    std::future<OpenedDrop> pending = promise->get_future();
    try {
        std::thread([promise, shared, walk, paths = dropped_, names] {
            const ReadWorkerScope counted;
            try {
                promise->set_value(OpenGuarded(paths, walk, *shared, names));
            } catch (const std::bad_alloc&) {
                promise->set_value({});
            }
        }).detach();
    } catch (const std::exception&) {
        // No thread, or no memory to start one: the drop goes on as it was dropped.
        return true;
    }
    while (pending.wait_for(kWaitSlice) != std::future_status::ready) {
        if (std::optional<FolderWalkNews> news = shared->Take()) {
            progress.FolderWalked(news->folder, news->found);
        }
        progress.RunPendingEvents();
        if (progress.Cancelled()) {
            shared->stop.store(true, std::memory_order_relaxed);
            return false;
        }
    }
    OpenedDrop opened = pending.get();
    // Empty only when the walk could not keep its lists: the drop as it was dropped.
    if (!opened.paths.empty()) {
        opened_ = std::move(opened.paths);
    }
    for (Error& error : opened.unread) {
        unread.push_back(std::move(error));
    }
    return true;
}

}  // namespace zider
