// One row put at its target: copied, linked, moved or written from bytes in memory,
// never over anything that stands there.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "core/error.h"
#include "rebuild/rebuild.h"

namespace zider::rebuild {

enum class Placed { Done, InPlace, Conflict, Failed };

struct PlaceResult {
    Placed placed = Placed::Done;
    std::optional<Error> error;  // for Failed
};

using StepHook = std::function<void()>;

// What a target standing already is to the row: InPlace when its bytes are the
// row's (or it is the row's own file), else Conflict.
Placed ExistingTarget(const Row& row, const std::string& target);

class TempFile;

// The row's loose file copied through a temporary file in the target's folder.
PlaceResult CopyFile(const Row& row, const std::string& target, const StepHook& step);
// The first half of a copy made with many others: the row's loose file copied into
// temp beside target and checked, but not yet flushed; the caller flushes the file
// system (SyncFileSystemOf) before PublishCopy puts it in place. holdOpen: an unnamed
// file, held open until then (none is left if the process ends meanwhile); else a
// named one, closed meanwhile, for the copies beyond the files the process may hold
// open.
PlaceResult StageCopy(const Row& row, const std::string& target, TempFile& temp, bool holdOpen);
PlaceResult PublishCopy(const Row& row, const std::string& target, TempFile& temp,
                        const StepHook& step);
// bytes, checked against check (a row, or the digest the bytes must have), written
// through a temporary file; an existing target is judged by same.
PlaceResult PutBytes(std::string_view bytes, const Row& check, const std::string& target,
                     const std::function<Placed()>& same, const StepHook& step);
// A hard link to the row's loose file, or a copy where the file system allows none.
PlaceResult LinkFile(const Row& row, const std::string& target, const StepHook& step);
// The row's loose file renamed, or where the target is on another file system,
// copied, flushed, checked and published before the source is removed.
PlaceResult MoveFile(const Row& row, const std::string& target, const StepHook& step);

}  // namespace zider::rebuild
