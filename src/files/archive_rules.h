// The rules every archive member goes through, whichever library reads it and
// whatever its bytes become: for archive.cpp alone.
#pragma once

#include <algorithm>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_set>

#include "core/name_text.h"
#include "files/archive.h"
#include "files/zip_members.h"

namespace zider::archive_rules {

// The row path of a member that has no name to show: its place in the archive.
inline std::string UnnamedRowPath(const std::string& archivePath, std::uint64_t place) {
    return archivePath + kMemberSeparator + '#' + std::to_string(place);
}

// What one walk makes of its members' bytes, and what becomes of each.
template <class Result>
struct Walk {
    const std::function<bool(std::string_view)>& take;
    const std::function<Result(ByteSource&, const std::string&)>& read;
    const std::function<bool(const ArchiveMember&, Result)>& handle;
    std::uint64_t memberLimit = kMaxMemberSize;
    // Members take refuses are handed as Failure::Format, not passed over.
    bool handRefused = false;
    Packing packing = Packing::Archive;
};

// The rules every member goes through, whichever library reads it: names, the
// archive's total, the choice of members, and the refusals before any byte is read.
template <class Result>
class MemberRules {
  public:
    MemberRules(const std::string& archivePath, std::uint64_t archiveSize, const Walk<Result>& walk)
        : archivePath_(archivePath),
          shownArchive_(PathText(archivePath)),
          maxTotal_(MaxArchiveTotal(archiveSize)),
          walk_(walk) {}

    struct Step {
        bool stop = false;
        std::optional<Error> error;  // the archive's own, when it stops the walk
    };

    // What becomes of the next entry in member order.
    struct Decision {
        enum class Kind { Skip, Hand, Read, Stop } kind = Kind::Skip;
        ArchiveMember member;
        std::optional<Error> refusal;  // to hand, unread
        std::optional<Error> error;    // the archive's own, stopping the walk
    };

    Decision Decide(const ArchiveEntry& e) {
        const bool named = e.storedPath && IsNamed(*e.storedPath);
        if (auto past = Count(e.regular, named, e.size)) {
            return {Decision::Kind::Stop, {}, std::nullopt, std::move(past)};
        }
        return Judge(e, place_, convertedNames_ ? &convertedSeen_ : nullptr);
    }

    // A name cut at a NUL byte would be another member's, or a ROM name where the
    // stored one is none.
    static bool IsNamed(std::string_view stored) {
        return !stored.empty() && stored.find('\0') == std::string_view::npos;
    }

    // The part of Decide that depends on the members before: the next entry's place
    // (from 1) and the archive's total, with the archive's error once the entry
    // passes it. Every member within the member limit counts, taken or not: skipping
    // one in a solid 7z block inflates it all the same. Declared sizes are held to
    // the bytes, so their sum bounds the work. Folders and unnamed members do not.
    std::optional<Error> Count(bool regular, bool named, std::uint64_t size) {
        ++place_;
        if (!regular || !named || size > walk_.memberLimit) {
            return std::nullopt;
        }
        total_ += size;
        if (total_ > maxTotal_) {
            return Error{Failure::TooLarge, archivePath_,
                         "the members come to more than " + LimitText(maxTotal_)};
        }
        return std::nullopt;
    }

    // The rest of Decide, for the entry at place that Count passed: on any thread,
    // as it changes nothing but seen, the row paths met so far where names were
    // converted (null where they were not).
    Decision Judge(const ArchiveEntry& e, std::uint64_t place,
                   std::unordered_set<std::size_t>* seen) const {
        using Kind = typename Decision::Kind;
        if (!e.regular) {
            return {};  // folders are walked through their members' paths
        }
        if (!e.storedPath || !IsNamed(*e.storedPath)) {
            ArchiveMember unnamed{UnnamedRowPath(shownArchive_, place), {}};
            Error error{Failure::Name, unnamed.rowPath, {}};
            return {Kind::Hand, std::move(unnamed), std::move(error), std::nullopt};
        }
        ArchiveMember member = Named(*e.storedPath);
        if (seen != nullptr) {
            TellApart(member, place, *seen);
        }
        const auto refused = [&](Failure what, std::string reason) {
            Error error{what, member.rowPath, std::move(reason)};
            return Decision{Kind::Hand, std::move(member), std::move(error), std::nullopt};
        };
        if (!walk_.take(member.fileName)) {
            return walk_.handRefused ? refused(Failure::Format, {}) : Decision{};
        }
        if (!e.sized && walk_.packing != Packing::Gzip) {
            return refused(Failure::Damaged, "member size not declared");
        }
        if (e.encrypted) {
            return refused(Failure::Encrypted, {});
        }
        if (e.size > walk_.memberLimit) {
            return refused(Failure::TooLarge, "larger than " + LimitText(walk_.memberLimit));
        }
        return {Kind::Read, std::move(member), std::nullopt, std::nullopt};
    }

    // The next entry in member order, read at once by readBytes(rowPath).
    template <class ReadBytes>
    Step Entry(const ArchiveEntry& e, ReadBytes readBytes) {
        Decision d = Decide(e);
        switch (d.kind) {
            case Decision::Kind::Skip:
                return {};
            case Decision::Kind::Stop:
                return Step{true, std::move(d.error)};
            case Decision::Kind::Hand:
                return Hand(d.member, std::move(*d.refusal));
            case Decision::Kind::Read:
                break;
        }
        return Hand(d.member, readBytes(d.member.rowPath));
    }

    Step Hand(const ArchiveMember& member, Result result) {
        return Step{!walk_.handle(member, std::move(result)), std::nullopt};
    }

    // The names come through libarchive's conversion, which gives 7z names and zip
    // names flagged UTF-8 in Unicode normalization form C: two members whose stored
    // names differ only in that form come with one name.
    void NamesAreConverted() { convertedNames_ = true; }

  private:
    // A member whose row path an earlier member of this archive already has gets its
    // place after '#' too, so that both are rows: the front ends keep one row a path.
    // Only a name past ASCII can have been changed by normalization.
    static void TellApart(ArchiveMember& member, std::uint64_t place,
                          std::unordered_set<std::size_t>& seen) {
        const bool ascii = std::all_of(member.rowPath.begin(), member.rowPath.end(),
                                       [](char c) { return static_cast<unsigned char>(c) < 0x80; });
        if (!ascii && !seen.insert(std::hash<std::string>{}(member.rowPath)).second) {
            member.rowPath += '#' + std::to_string(place);
        }
    }

    ArchiveMember Named(const std::string& stored) const {
        if (walk_.packing == Packing::Gzip) {
            return {archivePath_, NameText(stored)};
        }
        const std::string memberPath = PathText(stored);
        return {shownArchive_ + kMemberSeparator + memberPath,
                std::string(MemberFileName(memberPath))};
    }

    const std::string& archivePath_;
    const std::string shownArchive_;
    const std::uint64_t maxTotal_;
    const Walk<Result>& walk_;
    std::uint64_t total_ = 0;
    std::uint64_t place_ = 0;
    bool convertedNames_ = false;
    // Hashes of the row paths past ASCII: two paths meeting in one by chance only
    // give the second its place.
    std::unordered_set<std::size_t> convertedSeen_;
};

}  // namespace zider::archive_rules
