// Zip and 7z archives written with libarchive's writer, the way a packing tool
// writes them, for the tests and benches that read archives.
#pragma once

#include <archive.h>
#include <archive_entry.h>
#include <locale.h>
#include <zip.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <vector>

namespace zider::test {

struct ArchiveMember {
    std::string path;  // as stored, "/" between folders
    std::vector<std::uint8_t> bytes;
    bool folder = false;
};

// A zip's names are stored as given, without the UTF-8 flag, as an old tool writes
// them, except in ZipUtf8 (deflated), whose names are flagged UTF-8; a 7z holds its
// names as UTF-16, made from the UTF-8 given. ZipBest: deflated at the highest
// level with libzip, as `zip -9` packs ROM sets (each member's sizes and CRC in its
// local header too, no data descriptor).
enum class ArchiveKind { ZipStored, ZipDeflated, ZipBest, SevenZip, ZipEncrypted, ZipUtf8 };

// The writer turns names from the thread's locale: a fixed one, so that no test
// depends on the locale it runs in.
class WriterLocale {
  public:
    explicit WriterLocale(const char* name)
        : own_(newlocale(LC_CTYPE_MASK, name, locale_t{})),
          previous_(own_ != locale_t{} ? uselocale(own_) : locale_t{}) {
        if (own_ == locale_t{}) {
            throw std::runtime_error(std::string("no locale ") + name);
        }
    }
    WriterLocale(const WriterLocale&) = delete;
    WriterLocale& operator=(const WriterLocale&) = delete;
    ~WriterLocale() {
        uselocale(previous_);
        freelocale(own_);
    }

  private:
    locale_t own_;
    locale_t previous_;
};

inline void WriteZipBest(const std::filesystem::path& target,
                         const std::vector<ArchiveMember>& members) {
    int error = 0;
    zip_t* z = zip_open(target.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &error);
    if (z == nullptr) {
        throw std::runtime_error("cannot write " + target.string());
    }
    for (const auto& m : members) {
        const zip_int64_t i =
            m.folder ? zip_dir_add(z, m.path.c_str(), ZIP_FL_ENC_RAW)
                     : zip_file_add(z, m.path.c_str(),
                                    zip_source_buffer(z, m.bytes.data(), m.bytes.size(), 0),
                                    ZIP_FL_ENC_RAW);
        if (i < 0 || (!m.folder && zip_set_file_compression(z, static_cast<zip_uint64_t>(i),
                                                            ZIP_CM_DEFLATE, 9) != 0)) {
            zip_discard(z);
            throw std::runtime_error("cannot add " + m.path + " to " + target.string());
        }
    }
    if (zip_close(z) != 0) {
        zip_discard(z);
        throw std::runtime_error("cannot write " + target.string());
    }
}

inline void WriteArchive(const std::filesystem::path& target, ArchiveKind kind,
                         const std::vector<ArchiveMember>& members) {
    if (kind == ArchiveKind::ZipBest) {
        WriteZipBest(target, members);
        return;
    }
    const bool utf8Names = kind == ArchiveKind::SevenZip || kind == ArchiveKind::ZipUtf8;
    const WriterLocale locale(utf8Names ? "C.UTF-8" : "C");
    archive* a = archive_write_new();
    if (kind == ArchiveKind::SevenZip) {
        archive_write_set_format_7zip(a);
        archive_write_set_format_option(a, "7zip", "compression", "deflate");
    } else {
        archive_write_set_format_zip(a);
        archive_write_set_format_option(a, "zip", "compression",
                                        kind == ArchiveKind::ZipStored ? "store" : "deflate");
        if (kind == ArchiveKind::ZipUtf8) {
            archive_write_set_format_option(a, "zip", "hdrcharset", "UTF-8");
        }
        if (kind == ArchiveKind::ZipEncrypted) {
            archive_write_set_format_option(a, "zip", "encryption", "zipcrypt");
            archive_write_set_passphrase(a, "secret");
        }
    }
    const auto fail = [&](const char* what) {
        const std::string why =
            std::string(what) + ": " + (archive_error_string(a) ? archive_error_string(a) : "");
        archive_write_free(a);
        throw std::runtime_error(why);
    };
    if (archive_write_open_filename(a, target.c_str()) != ARCHIVE_OK) {
        fail("open");
    }
    for (const auto& m : members) {
        archive_entry* e = archive_entry_new();
        archive_entry_set_pathname(e, m.path.c_str());
        archive_entry_set_filetype(e, m.folder ? AE_IFDIR : AE_IFREG);
        archive_entry_set_perm(e, 0644);
        archive_entry_set_size(e, static_cast<la_int64_t>(m.bytes.size()));
        const int status = archive_write_header(a, e);
        archive_entry_free(e);
        if (status != ARCHIVE_OK) {
            fail("header");
        }
        if (!m.bytes.empty() && archive_write_data(a, m.bytes.data(), m.bytes.size()) !=
                                    static_cast<la_ssize_t>(m.bytes.size())) {
            fail("data");
        }
    }
    if (archive_write_close(a) != ARCHIVE_OK) {
        fail("close");
    }
    archive_write_free(a);
}

// A gzip file holding bytes, as gzip writes it.
inline void WriteGzip(const std::filesystem::path& target, const std::string& bytes) {
    archive* a = archive_write_new();
    archive_write_set_format_raw(a);
    archive_write_add_filter_gzip(a);
    bool ok = archive_write_open_filename(a, target.c_str()) == ARCHIVE_OK;
    archive_entry* e = archive_entry_new();
    archive_entry_set_filetype(e, AE_IFREG);
    ok = ok && archive_write_header(a, e) == ARCHIVE_OK;
    archive_entry_free(e);
    ok = ok &&
         archive_write_data(a, bytes.data(), bytes.size()) == static_cast<la_ssize_t>(bytes.size());
    ok = archive_write_close(a) == ARCHIVE_OK && ok;
    archive_write_free(a);
    if (!ok) {
        throw std::runtime_error("cannot write " + target.string());
    }
}

// The tools collectors' archives come from: Info-ZIP's zip (names past ASCII in its
// Unicode path field), 7-Zip (names as UTF-16) and Python's zipfile (names flagged
// UTF-8, no data descriptors, the way the zip reader reads them).
enum class PackingTool { InfoZip, SevenZip, PythonZip };

inline const char* ToolName(PackingTool tool) {
    switch (tool) {
        case PackingTool::InfoZip:
            return "zip";
        case PackingTool::SevenZip:
            return "7z";
        case PackingTool::PythonZip:
            return "python3";
    }
    return "";
}

// Packs the named files of folder, in that order, into target with the tool, which
// reads the names as UTF-8 whatever the test's locale. False when the tool is not
// installed (script/bootstrap installs each); a tool that fails throws.
inline bool PackWithTool(PackingTool tool, const std::filesystem::path& folder,
                         const std::filesystem::path& target,
                         const std::vector<std::string>& names) {
    const auto quoted = [](const std::string& text) {
        if (text.find('\'') != std::string::npos) {
            throw std::invalid_argument("no quote in a tool's names: " + text);
        }
        return "'" + text + "'";
    };
    if (std::system((std::string("command -v ") + ToolName(tool) + " >/dev/null 2>&1").c_str()) !=
        0) {
        return false;
    }
    std::string command = "cd " + quoted(folder.string()) + " && LC_ALL=C.UTF-8 ";
    switch (tool) {
        case PackingTool::InfoZip:
            command += "zip -q -X";
            break;
        case PackingTool::SevenZip:
            command += "7z a -bd -bso0 -bsp0";
            break;
        case PackingTool::PythonZip:
            command +=
                "python3 -c 'import sys, zipfile\n"
                "with zipfile.ZipFile(sys.argv[1], \"w\", zipfile.ZIP_DEFLATED) as z:\n"
                "    for name in sys.argv[2:]: z.write(name)'";
            break;
    }
    command += " " + quoted(target.string());
    for (const std::string& name : names) {
        command += " " + quoted(name);
    }
    if (std::system(command.c_str()) != 0) {
        throw std::runtime_error("failed: " + command);
    }
    return true;
}

}  // namespace zider::test
