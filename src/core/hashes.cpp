#include "core/hashes.h"

#include <libdeflate.h>
#include <openssl/crypto.h>
#include <openssl/evp.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <new>

namespace zider {

namespace {

// Fetched once and shared by every thread: a fetch per file costs a lock and a
// lookup. Without the library's exit handler, a worker still hashing when the
// program ends finds the library as it was.
const EVP_MD* Sha1Method() {
    static const EVP_MD* const md = [] {
        OPENSSL_init_crypto(OPENSSL_INIT_NO_ATEXIT, nullptr);
        return EVP_MD_fetch(nullptr, "SHA1", nullptr);
    }();
    return md;
}

// Fetched as the program loads, while there is memory: a first fetch that runs out
// of it fails inside the library, and its null would stay for every file after.
[[maybe_unused]] const EVP_MD* const kFetchedAtLoad = Sha1Method();

}  // namespace

struct RomHashes::Sha1State {
    EVP_MD_CTX* ctx = EVP_MD_CTX_new();
    bool finished = false;
    Sha1Digest digest{};
    ~Sha1State() { EVP_MD_CTX_free(ctx); }
};

RomHashes::RomHashes(bool crc32) : takeCrc_(crc32), sha1_(std::make_unique<Sha1State>()) {
    if (sha1_->ctx == nullptr || EVP_DigestInit_ex(sha1_->ctx, Sha1Method(), nullptr) != 1) {
        throw std::bad_alloc();
    }
}

RomHashes::~RomHashes() = default;

void RomHashes::Add(std::span<const std::uint8_t> chunk) {
    if (takeCrc_) {
        crc_ = libdeflate_crc32(crc_, chunk.data(), chunk.size());
    }
    EVP_DigestUpdate(sha1_->ctx, chunk.data(), chunk.size());
}

Sha1Digest RomHashes::Sha1() {
    if (!sha1_->finished) {
        std::array<std::uint8_t, EVP_MAX_MD_SIZE> digest{};
        unsigned int length = 0;
        EVP_DigestFinal_ex(sha1_->ctx, digest.data(), &length);
        std::copy_n(digest.begin(), std::min<std::size_t>(length, sha1_->digest.size()),
                    sha1_->digest.begin());
        sha1_->finished = true;
    }
    return sha1_->digest;
}

}  // namespace zider
