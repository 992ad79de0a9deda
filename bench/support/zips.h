// The benchmarks' zips, in the shape the tools collectors pack with give them (zip,
// 7-Zip, libzip): every member's sizes and CRC in its local header too, no data
// descriptor, so that the lister reads them as it reads a collection's.
#pragma once

#include <zip.h>

#include <algorithm>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

namespace zider::bench {

struct ZipMember {
    std::string name;
    std::vector<std::uint8_t> bytes;
};

// members, stored (level 0) or deflated at level, through libzip, which holds them
// all until the archive is closed.
inline void WriteZip(const std::filesystem::path& target, const std::vector<ZipMember>& members,
                     int level) {
    int error = 0;
    zip_t* z = zip_open(target.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &error);
    if (z == nullptr) {
        throw std::runtime_error("cannot write " + target.string());
    }
    for (const auto& m : members) {
        zip_source_t* source = zip_source_buffer(z, m.bytes.data(), m.bytes.size(), 0);
        const zip_int64_t i = zip_file_add(z, m.name.c_str(), source, ZIP_FL_ENC_RAW);
        const bool packed =
            i >= 0 && zip_set_file_compression(z, static_cast<zip_uint64_t>(i),
                                               level == 0 ? ZIP_CM_STORE : ZIP_CM_DEFLATE,
                                               static_cast<zip_uint32_t>(level)) == 0;
        if (!packed) {
            zip_discard(z);
            throw std::runtime_error("cannot add " + m.name + " to " + target.string());
        }
    }
    if (zip_close(z) != 0) {
        zip_discard(z);
        throw std::runtime_error("cannot write " + target.string());
    }
}

// One member of WriteManyMemberZip: its bytes made when libzip opens it to pack it,
// and freed when libzip closes it.
struct MadeMember {
    const std::function<std::vector<std::uint8_t>(int)>* make;
    int index;
    std::vector<std::uint8_t> bytes;
    std::size_t at = 0;
    zip_error_t error{};
};

inline zip_int64_t MadeMemberSource(void* state, void* data, zip_uint64_t length,
                                    zip_source_cmd_t command) {
    auto* m = static_cast<MadeMember*>(state);
    switch (command) {
        case ZIP_SOURCE_OPEN:
            m->bytes = (*m->make)(m->index);
            m->at = 0;
            return 0;
        case ZIP_SOURCE_READ: {
            const std::size_t n = std::min<std::size_t>(length, m->bytes.size() - m->at);
            std::copy_n(m->bytes.data() + m->at, n, static_cast<std::uint8_t*>(data));
            m->at += n;
            return static_cast<zip_int64_t>(n);
        }
        case ZIP_SOURCE_CLOSE:
            m->bytes = {};
            return 0;
        case ZIP_SOURCE_STAT: {
            auto* st = static_cast<zip_stat_t*>(data);
            zip_stat_init(st);
            st->size = (*m->make)(m->index).size();
            st->valid |= ZIP_STAT_SIZE;
            return sizeof(zip_stat_t);
        }
        case ZIP_SOURCE_ERROR:
            return zip_error_to_data(&m->error, data, length);
        case ZIP_SOURCE_FREE:
            delete m;
            return 0;
        case ZIP_SOURCE_SUPPORTS:
            return zip_source_make_command_bitmap(ZIP_SOURCE_OPEN, ZIP_SOURCE_READ,
                                                  ZIP_SOURCE_CLOSE, ZIP_SOURCE_STAT,
                                                  ZIP_SOURCE_ERROR, ZIP_SOURCE_FREE, -1);
        default:
            zip_error_set(&m->error, ZIP_ER_INVAL, 0);
            return -1;
    }
}

// count members named name(i), deflated at level 9, their bytes made by make(i) only
// while libzip packs them: an archive of a million members is never held whole
// (libzip writes zip64's end record past 65,535 members).
inline void WriteManyMemberZip(const std::filesystem::path& target, int count,
                               const std::function<std::string(int)>& name,
                               const std::function<std::vector<std::uint8_t>(int)>& make) {
    int error = 0;
    zip_t* z = zip_open(target.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &error);
    if (z == nullptr) {
        throw std::runtime_error("cannot write " + target.string());
    }
    for (int i = 0; i < count; ++i) {
        auto* m = new MadeMember{&make, i, {}, 0, {}};
        zip_source_t* source = zip_source_function(z, MadeMemberSource, m);
        if (source == nullptr) {
            delete m;
        }
        const zip_int64_t k =
            source == nullptr ? -1 : zip_file_add(z, name(i).c_str(), source, ZIP_FL_ENC_RAW);
        if (k < 0) {
            zip_source_free(source);
        }
        if (k < 0 ||
            zip_set_file_compression(z, static_cast<zip_uint64_t>(k), ZIP_CM_DEFLATE, 9) != 0) {
            zip_discard(z);
            throw std::runtime_error("cannot add " + name(i) + " to " + target.string());
        }
    }
    if (zip_close(z) != 0) {
        zip_discard(z);
        throw std::runtime_error("cannot write " + target.string());
    }
}

}  // namespace zider::bench
