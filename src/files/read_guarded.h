// The reads of the reading pool with every exception turned into the path's error,
// and the items of those errors.
#pragma once

#include <exception>
#include <new>
#include <optional>
#include <string>
#include <vector>

#include "core/error.h"
#include "files/read_path.h"

namespace zider {

// Runs read, an exception of any kind turned into the path's error: a worker that
// let one out would end the program, and a taking thread would lose the rest of the
// batch. Memory running out is Failure::OutOfMemory without a reason: making it
// allocates nothing.
template <class Read>
std::optional<Error> Guarded(Read read) {
    try {
        read();
        return std::nullopt;
    } catch (const std::bad_alloc&) {
        return Error{Failure::OutOfMemory, {}, {}};
    } catch (const Error& error) {
        return error;
    } catch (const std::exception& e) {
        return Error{Failure::Read, {}, e.what()};
    } catch (...) {
        return Error{Failure::Read, {}, "unknown exception"};
    }
}

// The one item of path's error.
ReadItem FailedItem(const std::string& path, Error error);

// An error made where memory ran out may go without its path, which its item's row
// path gives before the item is made, if there is memory for it by then. Never throws.
void NameError(ReadItem& item);

// What path's read gives, or the one item of its error.
std::vector<ReadItem> ReadGuarded(const PathReader& reader, const std::string& path,
                                  const ReadOptions& options, const MemberBegun& memberBegun);

}  // namespace zider
