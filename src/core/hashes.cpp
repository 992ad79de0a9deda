#include "core/hashes.h"

#include <libdeflate.h>
#include <openssl/crypto.h>
#include <openssl/evp.h>

#include <array>
#include <cstdio>
#include <new>

namespace zider {

namespace {

std::string UpperHex(std::span<const std::uint8_t> bytes) {
    static constexpr char kDigits[] = "0123456789ABCDEF";
    std::string out;
    out.reserve(bytes.size() * 2);
    for (const std::uint8_t b : bytes) {
        out += kDigits[b >> 4];
        out += kDigits[b & 0x0F];
    }
    return out;
}

// Fetched once and shared by every thread: a fetch per file costs a lock and a
// lookup. Without the library's exit handler, a worker still hashing when the
// program ends finds the library as it was.
const EVP_MD* Sha1() {
    static const EVP_MD* const md = [] {
        OPENSSL_init_crypto(OPENSSL_INIT_NO_ATEXIT, nullptr);
        return EVP_MD_fetch(nullptr, "SHA1", nullptr);
    }();
    return md;
}

}  // namespace

struct RomHashes::Sha1State {
    EVP_MD_CTX* ctx = EVP_MD_CTX_new();
    bool finished = false;
    std::string text;
    ~Sha1State() { EVP_MD_CTX_free(ctx); }
};

RomHashes::RomHashes(bool crc32) : takeCrc_(crc32), sha1_(std::make_unique<Sha1State>()) {
    if (sha1_->ctx == nullptr || EVP_DigestInit_ex(sha1_->ctx, Sha1(), nullptr) != 1) {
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

std::string RomHashes::Crc32Text(std::uint32_t crc) {
    const std::array<std::uint8_t, 4> bytes{
        static_cast<std::uint8_t>(crc >> 24), static_cast<std::uint8_t>(crc >> 16),
        static_cast<std::uint8_t>(crc >> 8), static_cast<std::uint8_t>(crc)};
    return UpperHex(bytes);
}

std::string RomHashes::Sha1Text() {
    if (!sha1_->finished) {
        std::array<std::uint8_t, EVP_MAX_MD_SIZE> digest{};
        unsigned int length = 0;
        EVP_DigestFinal_ex(sha1_->ctx, digest.data(), &length);
        sha1_->text = UpperHex(std::span(digest).first(length));
        sha1_->finished = true;
    }
    return sha1_->text;
}

}  // namespace zider
