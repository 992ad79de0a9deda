// make_archive OUT(.zip|.7z) MEMBER=FILE...: packs each FILE under the member path
// MEMBER, deflated, as a packing tool would (zip names flagged UTF-8); for the
// end-to-end drop of archives.
#include <cstdio>
#include <exception>
#include <string>
#include <vector>

#include "support/archive_writer.h"
#include "support/files.h"

int main(int argc, char** argv) {
    if (argc < 3) {
        std::fprintf(stderr, "usage: make_archive OUT MEMBER=FILE...\n");
        return 2;
    }
    const std::string out = argv[1];
    std::vector<zider::test::ArchiveMember> members;
    for (int i = 2; i < argc; ++i) {
        const std::string arg = argv[i];
        const auto eq = arg.find('=');
        if (eq == std::string::npos) {
            std::fprintf(stderr, "make_archive: %s is not MEMBER=FILE\n", argv[i]);
            return 2;
        }
        const std::string bytes = zider::test::ReadAll(arg.substr(eq + 1));
        members.push_back(
            {arg.substr(0, eq), std::vector<std::uint8_t>(bytes.begin(), bytes.end())});
    }
    try {
        zider::test::WriteArchive(out,
                                  out.ends_with(".7z") ? zider::test::ArchiveKind::SevenZip
                                                       : zider::test::ArchiveKind::ZipUtf8,
                                  members);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "make_archive: %s\n", e.what());
        return 1;
    }
    return 0;
}
