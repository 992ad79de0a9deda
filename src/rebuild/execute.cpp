/*
 * Carries out the steps of a plan and counts how they ended. Executor::Run makes the target
 * folders, does the moves, links and copies of loose files, then either packs zips or writes out
 * archive members, and last flushes the folders. RunTasks spreads the work of a stage over
 * threads, and Tally gathers their results under a lock and reports progress. The folder map is
 * filled before the first worker starts and only read afterwards, so it needs no lock. A cancel is
 * noticed between tasks and between the members of an archive.
 */
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <deque>
#include <filesystem>
#include <future>
#include <mutex>
#include <system_error>
#include <thread>

#include "absl/container/flat_hash_map.h"
#include "absl/container/flat_hash_set.h"
#include "files/archive.h"
#include "files/rom_names.h"
#include "files/whole_file.h"
#include "rebuild/durable.h"
#include "rebuild/game_zip.h"
#include "rebuild/journal.h"
#include "rebuild/place.h"
#include "rebuild/rebuild.h"

namespace zider::rebuild {

namespace {

namespace fs = std::filesystem;

// The copies staged before one flush, which waits on the disk once for them all.
constexpr std::size_t kCopyBatch = 1024;
// Batches staged, flushed and published at once.
constexpr std::size_t kBatchesUnderWay = 3;
// Threads putting copies in place: each waits on its target folder's lock, so that
// more would only wait.
constexpr int kPublishJobs = 2;

// InPlace and Conflict are not among these: the plan has settled them, and Tally's constructor
// counts them.
bool Acts(Action action) {
    return action == Action::Copy || action == Action::Link || action == Action::Move ||
           action == Action::Zip;
}

// The outcome as the workers add to it, one at a time.
class Tally {
  public:
    // Enters the plan's own verdicts, which leaves Record the steps that act. Two Copy steps, one
    // Link, one InPlace and one Conflict give a total of 3 for the progress, inPlace 1 and one
    // conflict.
    Tally(const Plan& plan, const Progress& progress) : plan_(plan), progress_(progress) {
        for (const Step& step : plan.steps) {
            total_ += Acts(step.action) ? 1 : 0;
            if (step.action == Action::InPlace) {
                ++outcome_.inPlace;
            } else if (step.action == Action::Conflict) {
                outcome_.conflicts.push_back({step.row, step.target, step.otherRow});
            }
        }
    }

    // Counts calls, not steps: a step recorded twice would advance the progress twice.
    void Record(std::size_t s, PlaceResult result) {
        const std::lock_guard lock(mutex_);
        const Step& step = plan_.steps[s];
        switch (result.placed) {
            case Placed::Done:
                ++outcome_.placed;
                break;
            case Placed::InPlace:
                ++outcome_.inPlace;
                break;
            case Placed::Conflict:
                // This conflict was met at the target while working, so unlike the plan's own it
                // has no other row to name.
                outcome_.conflicts.push_back({step.row, step.target, std::nullopt});
                break;
            case Placed::Failed:
                // A Failed result must carry its error, which is taken here without a check.
                outcome_.failures.push_back(std::move(*result.error));
                break;
        }
        ++done_;
        // Called with the lock held, so the counts reach the callback in order and one at a time;
        // a slow callback holds up the workers that have a result to record.
        if (progress_.advanced) {
            progress_.advanced(done_, total_);
        }
    }

    // Takes the lock itself, so it must not be called with the lock held. The outcome is marked
    // only when a check sees the cancel: one that comes after the last check leaves no mark.
    bool Cancelled() {
        const bool cancelled = progress_.cancel != nullptr && progress_.cancel->load();
        if (cancelled) {
            const std::lock_guard lock(mutex_);
            outcome_.cancelled = true;
        }
        return cancelled;
    }

    // Takes no lock and empties the outcome, so it is for the end, when the workers have been
    // joined.
    Outcome Take() { return std::move(outcome_); }

  private:
    const Plan& plan_;
    const Progress& progress_;
    std::mutex mutex_;
    Outcome outcome_;
    std::size_t done_ = 0;
    std::size_t total_ = 0;
};

// Runs task(0) ... task(count - 1) on up to jobs threads, stopping when cancelled.
void RunTasks(std::size_t count, int jobs, Tally& tally,
              const std::function<void(std::size_t)>& task) {
    // Threads draw the next number when they are free, so a long task delays no other thread and
    // no task is run twice.
    std::atomic<std::size_t> next{0};
    const auto work = [&] {
        for (std::size_t t; (t = next.fetch_add(1)) < count;) {
            // Asked before a task, not during it: one that has begun is left to end by itself.
            if (tally.Cancelled()) {
                return;
            }
            task(t);
        }
    };
    // No more threads than tasks, and jobs below 1 counts as 1. The calling thread is one of them:
    // 10 tasks with jobs at 4 start 3 new threads.
    const std::size_t threads =
        std::min<std::size_t>(count, static_cast<std::size_t>(jobs < 1 ? 1 : jobs));
    std::vector<std::thread> workers;
    for (std::size_t i = 1; i < threads; ++i) {
        workers.emplace_back(work);
    }
    work();
    // The workers use the locals of this call by reference, so they must end before it returns.
    // Callers also rely on this to read what the tasks wrote without a lock.
    for (std::thread& worker : workers) {
        worker.join();
    }
}

// The folders of every target to make, each made once; those that cannot be are
// the steps' failure.
absl::flat_hash_map<std::string, int> MakeFolders(const Plan& plan) {
    absl::flat_hash_map<std::string, int> folders;
    for (const Step& step : plan.steps) {
        if (!Acts(step.action)) {
            continue;
        }
        const auto [at, fresh] = folders.emplace(FolderOf(step.target), 0);
        if (fresh) {
            std::error_code ec;
            fs::create_directories(at->first, ec);
            // What stands there decides, not ec alone: an existing folder counts as made, and a
            // path that is no folder though no error was given becomes ENOTDIR.
            if (!fs::is_directory(at->first)) {
                at->second = ec ? ec.value() : ENOTDIR;
            }
        }
    }
    return folders;
}

// Describes bytes built in memory, with no source or member, so that a finished zip can go through
// PutBytes as an archive's member does.
Row RowOfBytes(std::string_view bytes) {
    const FileDigest digest = DigestOfBytes(bytes);
    return {{}, {}, digest.size, digest.crc32, digest.sha1, {}};
}

// The steps of one kind, grouped: by archive for members, by zip for zips.
using Groups = std::vector<std::pair<std::string, std::vector<std::size_t>>>;

// Groups stand in the order their keys first appear, and the steps within each in plan order: keys
// a, b, a for steps 0, 1, 2 give a with 0 and 2, then b with 1. A null key leaves its step out.
Groups GroupSteps(const Plan& plan, std::span<const Row> rows,
                  const std::function<const std::string*(const Step&)>& keyOf) {
    Groups groups;
    // Holds positions, not pointers, as groups may move its elements while it grows.
    absl::flat_hash_map<std::string, std::size_t> index;
    for (std::size_t s = 0; s < plan.steps.size(); ++s) {
        const std::string* key = keyOf(plan.steps[s]);
        if (key == nullptr) {
            continue;
        }
        const auto [at, fresh] = index.emplace(*key, groups.size());
        if (fresh) {
            groups.push_back({*key, {}});
        }
        groups[at->second].second.push_back(s);
    }
    (void)rows;
    return groups;
}

class Executor {
  public:
    Executor(const Plan& plan, std::span<const Row> rows, const Progress& progress)
        : plan_(plan), rows_(rows), progress_(progress), tally_(plan, progress) {}

    Outcome Run() {
        // Before all else, as the later stages create no target folder themselves and only ask
        // FolderMade.
        folders_ = MakeFolders(plan_);
        Moves();
        Loose();
        if (plan_.settings.zip) {
            Zips();
        } else {
            Members();
        }
        // Last, when the new names are in: a name is sure to outlast a crash only once its folder
        // is flushed. The steps are recorded by now, and a failure here does not change them.
        for (const auto& [folder, err] : folders_) {
            if (err == 0) {
                (void)SyncFolder(folder);
            }
        }
        return tally_.Take();
    }

  private:
    const Row& RowOf(std::size_t s) const { return rows_[plan_.steps[s].row]; }

    // False, with the step's failure recorded, when its folder could not be made.
    bool FolderMade(std::size_t s) {
        // After a false return the caller just leaves the step; recording it again would count it
        // twice.
        const std::string& target = plan_.steps[s].target;
        const auto at = folders_.find(FolderOf(target));
        const int err = at == folders_.end() ? ENOENT : at->second;
        if (err != 0) {
            tally_.Record(s, {Placed::Failed, SystemError(Failure::Create, target, err)});
        }
        return err == 0;
    }

    void Moves() {
        std::vector<std::size_t> steps;
        std::vector<Move> moves;
        for (std::size_t s = 0; s < plan_.steps.size(); ++s) {
            if (plan_.steps[s].action == Action::Move) {
                steps.push_back(s);
                // Absolute and free of dot parts, so that the recorded paths mean the same from
                // another working folder: from /data, in/../a.bin becomes /data/a.bin.
                moves.emplace_back(fs::absolute(RowOf(s).source).lexically_normal().string(),
                                   fs::absolute(plan_.steps[s].target).lexically_normal().string());
            }
        }
        if (steps.empty()) {
            return;
        }
        // Written before the first file moves, so that no move goes without a record. If it cannot
        // be written, all the moves fail with that error and their files stay where they are.
        if (std::optional<Error> failed = AppendMoves(plan_.settings.out, moves)) {
            for (const std::size_t s : steps) {
                tally_.Record(s, {Placed::Failed, *failed});
            }
            return;
        }
        MarkStep();
        // steps and moves run side by side: index m is the same move in both. They are done one at
        // a time, on the calling thread.
        for (std::size_t m = 0; m < steps.size(); ++m) {
            if (tally_.Cancelled()) {
                return;
            }
            if (FolderMade(steps[m])) {
                // The step's row with the recorded absolute path as its source, so that the file
                // moved is the one the record names.
                const Row moved{moves[m].first,       {},
                                RowOf(steps[m]).size, RowOf(steps[m]).crc32,
                                RowOf(steps[m]).sha1, {}};
                tally_.Record(steps[m], MoveFile(moved, moves[m].second, progress_.step));
            }
        }
    }

    std::vector<std::size_t> LooseSteps(Action action) const {
        std::vector<std::size_t> steps;
        for (std::size_t s = 0; s < plan_.steps.size(); ++s) {
            // A row with a member lies inside an archive and has no path of its own to link or
            // copy; ReadMembers fetches those.
            if (plan_.steps[s].action == action && RowOf(s).member.empty()) {
                steps.push_back(s);
            }
        }
        return steps;
    }

    void Loose() {
        const std::vector<std::size_t> links = LooseSteps(Action::Link);
        RunTasks(links.size(), progress_.jobs, tally_, [&](std::size_t t) {
            if (FolderMade(links[t])) {
                tally_.Record(links[t], LinkFile(RowOf(links[t]), plan_.steps[links[t]].target,
                                                 progress_.step));
            }
        });
        Copies(LooseSteps(Action::Copy));
    }

    // Copies in batches flushed together, each copy staged and checked in a file
    // of its own beside its target, the file systems flushed once, then each put in
    // place. The batches overlap: one staged while the one before is flushed and
    // the one before that published, as staging works the processors, the flush
    // waits on the disk and the publishing on the target folder's lock.
    void Copies(const std::vector<std::size_t>& copies) {
        // The allowance is split between the batches under way: with a limit of 1024 open files
        // FilesToHoldOpen gives 256, and each batch may hold 85 copies open.
        const std::size_t open = FilesToHoldOpen(kCopyBatch * kBatchesUnderWay) / kBatchesUnderWay;
        // Running tasks keep references to their batches, and a deque leaves the others in place
        // when one is added at the back or removed at the front.
        std::deque<CopyBatch> batches;                   // under way, oldest first
        std::deque<std::shared_future<void>> published;  // of each batch under way
        for (std::size_t first = 0; first < copies.size(); first += kCopyBatch) {
            // The oldest task must have ended before its batch goes, as it works on that batch.
            // Destroying the batch also removes the temporary files it did not publish.
            if (published.size() == kBatchesUnderWay) {
                published.front().get();
                published.pop_front();
                batches.pop_front();
            }
            if (tally_.Cancelled()) {
                break;
            }
            // 2500 copies make batches of 1024, 1024 and 452.
            CopyBatch& batch = batches.emplace_back(
                std::span(copies).subspan(first, std::min(kCopyBatch, copies.size() - first)),
                open);
            Stage(batch);
            // A shared future, because the next batch's task and this function both wait on it.
            // The first batch has none before it, hence the valid() check below.
            std::shared_future<void> before =
                published.empty() ? std::shared_future<void>() : published.back();
            published.push_back(std::async(std::launch::async, [this, &batch, before] {
                                    Flush(batch);
                                    // Flushes of different batches may overlap, but publishing
                                    // waits for the batch before, so batches are put in place one
                                    // at a time and in order.
                                    if (before.valid()) {
                                        before.get();
                                    }
                                    Publish(batch);
                                }).share());
        }
        // Needed after a cancel too: the tasks still under way use batches that end with this
        // function.
        for (const std::shared_future<void>& done : published) {
            done.get();
        }
    }

    struct CopyBatch {
        // temps gets its full size here and must not grow, as a TempFile can be neither copied nor
        // moved.
        CopyBatch(std::span<const std::size_t> of, std::size_t open)
            : steps(of), held(open), temps(of.size()), staged(of.size(), 0) {}

        // A view into the list given to Copies, which outlives the batch.
        std::span<const std::size_t> steps;
        std::size_t held;  // how many, the first, are held open till published
        std::vector<TempFile> temps;
        // 1 for a copy ready to be published. Of char and not bool: workers set neighbouring
        // entries at the same time, which the packed bits of vector<bool> do not allow.
        std::vector<char> staged;
    };

    void Stage(CopyBatch& batch) {
        RunTasks(batch.steps.size(), progress_.jobs, tally_, [&](std::size_t t) {
            const std::size_t s = batch.steps[t];
            if (!FolderMade(s)) {
                return;
            }
            PlaceResult result =
                StageCopy(RowOf(s), plan_.steps[s].target, batch.temps[t], t < batch.held);
            // A staged copy is not recorded yet, as its flush may still fail; Flush or Publish
            // does that. Another result is final and recorded now.
            if (result.placed == Placed::Done) {
                batch.staged[t] = 1;
            } else {
                tally_.Record(s, std::move(result));
            }
        });
    }

    // Each file system once, found from the target folders (a copy is staged in its
    // target's folder); a copy whose flush failed is not published.
    void Flush(CopyBatch& batch) {
        // Keyed by device, so that three folders on one disk cost three stat calls and one flush.
        // A failed flush is kept as well, and fails the copies in each folder of that device.
        absl::flat_hash_map<dev_t, int> flushed;
        absl::flat_hash_map<std::string, int> folders;
        for (std::size_t t = 0; t < batch.steps.size(); ++t) {
            if (!batch.staged[t]) {
                continue;
            }
            const auto [folder, fresh] =
                folders.emplace(FolderOf(plan_.steps[batch.steps[t]].target), 0);
            if (fresh) {
                struct stat st {};
                folder->second = ::stat(folder->first.c_str(), &st) == 0 ? 0 : errno;
                if (folder->second == 0) {
                    const auto [device, first] = flushed.emplace(st.st_dev, 0);
                    if (first) {
                        device->second = SyncFileSystemOf(folder->first);
                    }
                    folder->second = device->second;
                }
            }
            if (const int err = folder->second) {
                // Cleared so that Publish passes the copy over, its failure being recorded here.
                batch.staged[t] = 0;
                tally_.Record(
                    batch.steps[t],
                    {Placed::Failed, SystemError(Failure::Write, batch.temps[t].Path(), err)});
            }
        }
        MarkStep();
    }

    void Publish(CopyBatch& batch) {
        RunTasks(batch.steps.size(), std::min(progress_.jobs, kPublishJobs), tally_,
                 [&](std::size_t t) {
                     if (batch.staged[t]) {
                         const std::size_t s = batch.steps[t];
                         tally_.Record(s, PublishCopy(RowOf(s), plan_.steps[s].target,
                                                      batch.temps[t], progress_.step));
                     }
                 });
    }

    // Reads each archive once, handing every wanted member's bytes to put; the
    // members not found are failures.
    void ReadMembers(const std::vector<std::size_t>& steps,
                     const std::function<void(std::size_t, const std::string&)>& put) {
        absl::flat_hash_map<std::string, std::size_t> wanted;  // row path to step
        for (const std::size_t s : steps) {
            wanted.emplace(RowOf(s).member, s);
        }
        // steps must hold at least one step, and all must come from one archive, as the groups of
        // MemberGroups do.
        const std::string& archive = RowOf(steps.front()).source;
        const auto damage = ReadArchiveWhole(
            archive, Packing::Archive,
            [this](std::string_view name) { return plan_.names.Takes(name); },
            [&](const ArchiveMember& member, WholeRead read) {
                const auto at = wanted.find(member.rowPath);
                if (at == wanted.end()) {
                    // Not a member asked for: go on to the next.
                    return true;
                }
                // Copied out first, as erase ends the iterator. What is left in wanted after the
                // reading was not found.
                const std::size_t s = at->second;
                wanted.erase(at);
                if (auto* error = std::get_if<Error>(&read)) {
                    tally_.Record(s, {Placed::Failed, std::move(*error)});
                } else {
                    put(s, std::get<std::string>(read));
                }
                // False ends the reading early, once the last wanted member has been handed over
                // or the run is cancelled.
                return !wanted.empty() && !tally_.Cancelled();
            },
            kMaxMemberSize);
        for (const auto& [rowPath, s] : wanted) {
            // Damage to the archive is given as the cause where it was reported; Missing is for
            // when it was not.
            tally_.Record(s, {Placed::Failed, damage ? *damage : Error{Failure::Missing, rowPath}});
        }
    }

    Groups MemberGroups(bool zips) const {
        return GroupSteps(plan_, rows_, [&](const Step& step) -> const std::string* {
            const Row& row = rows_[step.row];
            const bool wanted = zips ? step.action == Action::Zip : step.action == Action::Copy;
            // The key points into rows_, which outlives the grouping. Null keeps out loose files
            // and the steps of other actions.
            return wanted && !row.member.empty() ? &row.source : nullptr;
        });
    }

    void Members() {
        const Groups groups = MemberGroups(false);
        // One task for each archive, so its members are handled one after another on one thread,
        // and two threads never read the same archive here.
        RunTasks(groups.size(), progress_.jobs, tally_, [&](std::size_t g) {
            ReadMembers(groups[g].second, [&](std::size_t s, const std::string& bytes) {
                if (!FolderMade(s)) {
                    return;
                }
                const Row& row = RowOf(s);
                const std::string& target = plan_.steps[s].target;
                // The archive may have changed since its row was made: bytes that no longer match
                // are not written.
                if (!SameBytes(DigestOfBytes(bytes), row)) {
                    tally_.Record(s, {Placed::Failed, Error{Failure::Changed, row.member}});
                    return;
                }
                tally_.Record(s, PutBytes(
                                     bytes, row, target,
                                     [&] { return ExistingTarget(row, target); }, progress_.step));
            });
        });
    }

    void Zips();
    void PackZip(const std::vector<std::size_t>& steps,
                 const absl::flat_hash_map<std::size_t, std::string>& staged);
    // Takes no lock, and overlapping batches call it from their own threads, so the callback may
    // run on several threads at once.
    void MarkStep() const {
        if (progress_.step) {
            progress_.step();
        }
    }

    const Plan& plan_;
    std::span<const Row> rows_;
    const Progress& progress_;
    Tally tally_;
    absl::flat_hash_map<std::string, int> folders_;  // each target folder, 0 or why not made
    // Guards the map of staged members while the archive workers in Zips fill it.
    std::mutex stagedMutex_;
};

// Builds one zip from steps that share a target. A member that cannot be read, or no longer
// matches its row, is recorded as failed and left out, and the zip is made of the others. staged
// is read without a lock, as the workers that filled it have been joined. The members' bytes are
// all in memory until the zip is built.
void Executor::PackZip(const std::vector<std::size_t>& steps,
                       const absl::flat_hash_map<std::size_t, std::string>& staged) {
    const std::string& target = plan_.steps[steps.front()].target;
    std::vector<ZipMember> members;
    std::vector<ZipEntry> entries;
    std::vector<std::size_t> packed;
    for (const std::size_t s : steps) {
        const Row& row = RowOf(s);
        const auto at = staged.find(s);
        if (!row.member.empty() && at == staged.end()) {
            continue;  // its archive told why already
        }
        // A loose file is read where it lies, an archive's member from its staged copy.
        auto read = ReadWholeFile(row.member.empty() ? row.source : at->second, kMaxMemberSize);
        if (auto* error = std::get_if<Error>(&read)) {
            // The path read may be a staged copy that is soon removed, so the error names the row
            // instead.
            error->path = row.RowPath();
            tally_.Record(s, {Placed::Failed, std::move(*error)});
            continue;
        }
        std::string& bytes = std::get<std::string>(read);
        const FileDigest digest = DigestOfBytes(bytes);
        if (!SameBytes(digest, row)) {
            tally_.Record(s, {Placed::Failed, Error{Failure::Changed, row.RowPath()}});
            continue;
        }
        // The digest is kept apart from the bytes, which are moved away: entries is still needed
        // for ZipHolds after GameZipBytes has taken members.
        entries.push_back({plan_.steps[s].member, digest});
        members.push_back({plan_.steps[s].member, std::move(bytes)});
        packed.push_back(s);
    }
    // With no member left, no zip is made.
    if (packed.empty()) {
        return;
    }
    auto zip = GameZipBytes(std::move(members), target);
    PlaceResult result;
    if (auto* error = std::get_if<Error>(&zip)) {
        result = {Placed::Failed, std::move(*error)};
    } else {
        const std::string& bytes = std::get<std::string>(zip);
        // The function passed here answers InPlace or Conflict from the entries packed, not from
        // the digest of the zip's own bytes.
        result = PutBytes(
            bytes, RowOfBytes(bytes), target,
            [&] { return ZipHolds(target, entries) ? Placed::InPlace : Placed::Conflict; },
            progress_.step);
    }
    // The outcome counts members, not zips: a zip of three adds 3 to placed. If it fails there are
    // three failures, the first with the reason and the others with the target alone.
    for (std::size_t i = 0; i < packed.size(); ++i) {
        // A failure is told once, for the zip; its other members are counted with it.
        PlaceResult each = result;
        if (i > 0 && each.placed == Placed::Failed) {
            each.error = Error{Failure::Write, target, {}};
        }
        tally_.Record(packed[i], std::move(each));
    }
}

void Executor::Zips() {
    // The members packed into zips are staged first, one pass over each archive, into
    // a folder of the rebuild's own that goes once the zips are made.
    const Groups archives = MemberGroups(true);
    absl::flat_hash_map<std::size_t, std::string> staged;  // step to its staged copy
    std::string stage;
    if (!archives.empty()) {
        // Made only when some member comes out of an archive. mkdtemp writes the final name over
        // the XXXXXX in pattern itself.
        std::string pattern = plan_.settings.out + "/.zider5-staging-XXXXXX";
        if (::mkdtemp(pattern.data()) != nullptr) {
            stage = pattern;
        }
    }
    RunTasks(archives.size(), progress_.jobs, tally_, [&](std::size_t g) {
        ReadMembers(archives[g].second, [&](std::size_t s, const std::string& bytes) {
            // Named by the step's index, which no other step has, so members with equal names in
            // different archives do not collide.
            const std::string path = stage + "/" + std::to_string(s);
            TempFile temp;
            // An empty stage means the folder could not be made: each member then fails with
            // ENOENT.
            int err = stage.empty() ? ENOENT : temp.Create(stage);
            // The first error is kept and the calls after it are skipped. A file left unpublished
            // is removed when temp goes out of scope.
            err = err != 0 ? err : temp.Write(bytes);
            err = err != 0 ? err : temp.PublishAs(path);
            if (err != 0) {
                tally_.Record(
                    s, {Placed::Failed, SystemError(Failure::Create, plan_.steps[s].target, err)});
                return;
            }
            // Several archives are read at once, and only the insertion into the shared map needs
            // the lock.
            const std::lock_guard lock(stagedMutex_);
            staged.emplace(s, path);
        });
    });
    // Packing starts when all the staging has ended, as one zip may draw on several archives.
    const Groups zips = GroupSteps(plan_, rows_, [](const Step& step) {
        return step.action == Action::Zip ? &step.target : nullptr;
    });
    RunTasks(zips.size(), progress_.jobs, tally_, [&](std::size_t z) {
        const std::vector<std::size_t>& steps = zips[z].second;
        if (FolderMade(steps.front())) {
            PackZip(steps, staged);
        } else {
            // FolderMade has recorded the first step, so the loop starts at 1.
            for (std::size_t i = 1; i < steps.size(); ++i) {
                tally_.Record(steps[i], {Placed::Failed,
                                         Error{Failure::Create, plan_.steps[steps[i]].target}});
            }
        }
    });
    if (!stage.empty()) {
        // Only after the zips, which read the staged copies. With ec a failed removal does not
        // throw, and it changes no step's result.
        std::error_code ec;
        fs::remove_all(stage, ec);
    }
}

}  // namespace

// Returns once all the threads have ended. plan, rows and progress are held by reference
// throughout, and rows must be the ones that the plan's row indices refer to.
Outcome Execute(const Plan& plan, std::span<const Row> rows, const Progress& progress) {
    return Executor(plan, rows, progress).Run();
}

}  // namespace zider::rebuild
