// Zips written by the tools collectors' zips come from, and the edits a damaged or
// crafted zip carries, made through its own headers: for the tests that hold each
// reader to the archives it meets.
#pragma once

#include <zip.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <vector>

#include "support/archive_writer.h"
#include "support/files.h"

namespace zider::test {

// Info-ZIP's zip into a file and into a pipe (which gives it data descriptors),
// 7-Zip, Python's zipfile into a file and into a stream it cannot seek (data
// descriptors again, with zeros in the local headers), libzip, and libarchive's writer.
enum class ZipTool { InfoZip, InfoZipPipe, SevenZip, Python, PythonPipe, Libzip, Libarchive };

struct ZipRecipe {
    ZipTool tool;
    bool deflated;
};

inline std::string RecipeName(const ZipRecipe& r) {
    static const char* const names[] = {"zip",           "zip into a pipe", "7z",        "python",
                                        "python stream", "libzip",          "libarchive"};
    return std::string(names[static_cast<int>(r.tool)]) + (r.deflated ? " deflated" : " stored");
}

// Every recipe, stored and deflated.
inline std::vector<ZipRecipe> AllZipRecipes() {
    std::vector<ZipRecipe> all;
    for (const ZipTool tool :
         {ZipTool::InfoZip, ZipTool::InfoZipPipe, ZipTool::SevenZip, ZipTool::Python,
          ZipTool::PythonPipe, ZipTool::Libzip, ZipTool::Libarchive}) {
        all.push_back({tool, false});
        all.push_back({tool, true});
    }
    return all;
}

inline std::string Quoted(const std::string& text) {
    if (text.find('\'') != std::string::npos) {
        throw std::invalid_argument("no quote in a tool's names: " + text);
    }
    return "'" + text + "'";
}

inline void Run(const std::string& command) {
    if (std::system(command.c_str()) != 0) {
        throw std::runtime_error("failed: " + command);
    }
}

inline void WriteLibzip(const std::filesystem::path& target, const std::vector<ArchiveMember>& ms,
                        bool deflated) {
    int error = 0;
    zip_t* z = zip_open(target.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &error);
    if (z == nullptr) {
        throw std::runtime_error("cannot write " + target.string());
    }
    for (const auto& m : ms) {
        zip_source_t* s = zip_source_buffer(z, m.bytes.data(), m.bytes.size(), 0);
        // Raw: names past ASCII stay their bytes, without the UTF-8 flag.
        const zip_int64_t i = zip_file_add(z, m.path.c_str(), s, ZIP_FL_ENC_RAW);
        if (i < 0 || zip_set_file_compression(z, static_cast<zip_uint64_t>(i),
                                              deflated ? ZIP_CM_DEFLATE : ZIP_CM_STORE,
                                              deflated ? 9 : 0) != 0) {
            zip_discard(z);
            throw std::runtime_error("cannot add " + m.path + " to " + target.string());
        }
    }
    if (zip_close(z) != 0) {
        zip_discard(z);
        throw std::runtime_error("cannot write " + target.string());
    }
}

// The files of ms written under folder and packed, in that order, into target with
// the recipe's tool. The names are the bytes given (Windows-31J ones too) for zip,
// which keeps them unflagged in the C locale, and libzip; 7z and Python take UTF-8.
// False when the tool is not installed (script/bootstrap installs each).
inline bool MakeZip(const ZipRecipe& r, const std::filesystem::path& folder,
                    const std::filesystem::path& target, const std::vector<ArchiveMember>& ms) {
    std::filesystem::remove(target);
    if (r.tool == ZipTool::Libzip) {
        WriteLibzip(target, ms, r.deflated);
        return true;
    }
    if (r.tool == ZipTool::Libarchive) {
        WriteArchive(target, r.deflated ? ArchiveKind::ZipDeflated : ArchiveKind::ZipStored, ms);
        return true;
    }
    const char* program = r.tool == ZipTool::SevenZip                                  ? "7z"
                          : r.tool == ZipTool::Python || r.tool == ZipTool::PythonPipe ? "python3"
                                                                                       : "zip";
    if (std::system((std::string("command -v ") + program + " >/dev/null 2>&1").c_str()) != 0) {
        return false;
    }
    std::string names;
    for (const auto& m : ms) {
        const auto path = folder / m.path;
        std::filesystem::create_directories(path.parent_path());
        WriteAll(path, m.bytes);
        names += " " + Quoted(m.path);
    }
    const std::string out = Quoted(target.string());
    std::string command = "cd " + Quoted(folder.string()) + " && ";
    switch (r.tool) {
        case ZipTool::InfoZip:
            command += std::string("LC_ALL=C zip -q -X ") + (r.deflated ? "-9 " : "-0 ") + out;
            command += names;
            break;
        case ZipTool::InfoZipPipe:
            command += std::string("LC_ALL=C zip -q -X ") + (r.deflated ? "-9" : "-0") + " -" +
                       names + " | cat > " + out;
            break;
        case ZipTool::SevenZip:
            command += std::string("LC_ALL=C.UTF-8 7z a -bd -bso0 -bsp0 -tzip ") +
                       (r.deflated ? "-mx=9 " : "-mx=0 ") + out + names;
            break;
        default:
            // A stream without seek and tell: zipfile then writes data descriptors.
            command +=
                "python3 -c 'import sys, zipfile\n"
                "class Pipe:\n"
                "    def __init__(self, f): self.f = f\n"
                "    def write(self, b): return self.f.write(b)\n"
                "    def flush(self): self.f.flush()\n"
                "method = zipfile.ZIP_DEFLATED if sys.argv[1] == \"1\" else zipfile.ZIP_STORED\n"
                "f = open(sys.argv[3], \"wb\")\n"
                "with zipfile.ZipFile(Pipe(f) if sys.argv[2] == \"1\" else f, \"w\", method) as "
                "z:\n"
                "    for name in sys.argv[4:]: z.write(name)\n"
                "f.close()' ";
            command += std::string(r.deflated ? "1" : "0") + " " +
                       (r.tool == ZipTool::PythonPipe ? "1 " : "0 ") + out + names;
            break;
    }
    Run(command);
    return true;
}

// Adds the file name of folder to the zip target, encrypted with a password, after
// the members it holds: Info-ZIP's zip appends in place.
inline void AddEncrypted(const std::filesystem::path& folder, const std::filesystem::path& target,
                         const std::string& name, const std::vector<std::uint8_t>& bytes) {
    WriteAll(folder / name, bytes);
    Run("cd " + Quoted(folder.string()) + " && LC_ALL=C zip -q -X -P secret " +
        Quoted(target.string()) + " " + Quoted(name));
}

// Where one member's headers lie in a zip held as bytes, as the directory gives them.
struct ZipEntryAt {
    std::size_t central = 0;  // its directory entry
    std::size_t local = 0;    // its local header
    std::size_t data = 0;     // its stored bytes
    std::size_t nameSize = 0;
    std::uint32_t packed = 0;
    bool descriptor = false;  // its CRC and sizes follow the data (bit 3)
};

inline std::uint32_t Get(const std::string& z, std::size_t at, int bytes) {
    std::uint32_t v = 0;
    for (int i = bytes - 1; i >= 0; --i) {
        v = (v << 8) | static_cast<unsigned char>(z.at(at + static_cast<std::size_t>(i)));
    }
    return v;
}

inline void Put(std::string& z, std::size_t at, int bytes, std::uint32_t v) {
    for (int i = 0; i < bytes; ++i) {
        z.at(at + static_cast<std::size_t>(i)) = static_cast<char>(v >> (8 * i));
    }
}

// The members of a zip without an archive comment, in directory order.
inline std::vector<ZipEntryAt> ZipLayout(const std::string& z) {
    const std::size_t end = z.size() - 22;
    if (Get(z, end, 4) != 0x06054b50) {
        throw std::runtime_error("no end record where a zip without a comment has it");
    }
    std::vector<ZipEntryAt> out;
    std::size_t at = Get(z, end + 16, 4);
    for (std::uint32_t i = 0, n = Get(z, end + 10, 2); i < n; ++i) {
        ZipEntryAt e;
        e.central = at;
        e.local = Get(z, at + 42, 4);
        e.nameSize = Get(z, at + 28, 2);
        e.packed = Get(z, at + 20, 4);
        e.descriptor = (Get(z, e.local + 6, 2) & 0x8) != 0;
        e.data = e.local + 30 + Get(z, e.local + 26, 2) + Get(z, e.local + 28, 2);
        out.push_back(e);
        at += 46 + e.nameSize + Get(z, at + 30, 2) + Get(z, at + 32, 2);
    }
    return out;
}

// The fields a crafted zip changes, at their offsets in a directory entry; a local
// header holds the same 26 bytes before.
enum class ZipField : std::size_t { Crc = 16, Packed = 20, Plain = 24 };

// Sets the field of member i everywhere the zip tells it: its directory entry, its
// local header unless that holds zeros for a data descriptor, and the descriptor.
inline void SetZipField(std::string& z, std::size_t i, ZipField field, std::uint32_t value) {
    const ZipEntryAt e = ZipLayout(z).at(i);
    const auto offset = static_cast<std::size_t>(field);
    if (e.descriptor) {
        const std::size_t after = e.data + e.packed;
        const std::size_t d = Get(z, after, 4) == 0x08074b50 ? after + 4 : after;
        Put(z, d + (offset - 16), 4, value);
    }
    if (!e.descriptor || Get(z, e.local + offset - 2, 4) != 0) {
        Put(z, e.local + offset - 2, 4, value);
    }
    Put(z, e.central + offset, 4, value);
}

// Replaces byte k of member i's name, in its directory entry and its local header.
inline void SetNameByte(std::string& z, std::size_t i, std::size_t k, char byte) {
    const ZipEntryAt e = ZipLayout(z).at(i);
    z.at(e.central + 46 + k) = byte;
    z.at(e.local + 30 + k) = byte;
}

}  // namespace zider::test
