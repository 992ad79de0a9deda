#include "core/checksum.h"

#include <charconv>
#include <cstdio>
#include <string_view>
#include <system_error>

#ifdef __SSE2__
#include <emmintrin.h>
#endif
#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#include <immintrin.h>
#define ZIDER_HAVE_AVX2_PATH 1
#endif
#include "core/utf8.h"

namespace zider {

namespace {

// The header checksum covers 0x134 through 0x14C.
constexpr std::size_t kHeaderSumFirst = hdr::kTitle;
// Exclusive end: the stored checksum byte sits here and is no part of its own sum.
constexpr std::size_t kHeaderSumEnd = hdr::kHeaderChecksum;

std::uint64_t ScalarTotal(const std::uint8_t* p, std::size_t n) {
    std::uint64_t total = 0;
    for (std::size_t i = 0; i < n; ++i) {
        total += p[i];
    }
    return total;
}

#ifdef __SSE2__
// _mm_sad_epu8 against zero adds each 8-byte half into a 64-bit lane; the lanes
// cannot overflow for any length a file can have.
std::uint64_t VectorTotal(const std::uint8_t* p, std::size_t n) {
    const __m128i zero = _mm_setzero_si128();
    __m128i acc0 = zero, acc1 = zero, acc2 = zero, acc3 = zero;
    std::size_t i = 0;
    // Four separate accumulators let the additions overlap instead of each waiting for the one
    // before. The loads are the unaligned kind, as p may point anywhere.
    for (; i + 64 <= n; i += 64) {
        const auto* v = reinterpret_cast<const __m128i*>(p + i);
        acc0 = _mm_add_epi64(acc0, _mm_sad_epu8(_mm_loadu_si128(v + 0), zero));
        acc1 = _mm_add_epi64(acc1, _mm_sad_epu8(_mm_loadu_si128(v + 1), zero));
        acc2 = _mm_add_epi64(acc2, _mm_sad_epu8(_mm_loadu_si128(v + 2), zero));
        acc3 = _mm_add_epi64(acc3, _mm_sad_epu8(_mm_loadu_si128(v + 3), zero));
    }
    for (; i + 16 <= n; i += 16) {
        acc0 = _mm_add_epi64(
            acc0, _mm_sad_epu8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p + i)), zero));
    }
    const __m128i acc = _mm_add_epi64(_mm_add_epi64(acc0, acc1), _mm_add_epi64(acc2, acc3));
    // _mm_store_si128 faults on an address that is not a multiple of 16, hence the alignas.
    alignas(16) std::uint64_t lanes[2];
    _mm_store_si128(reinterpret_cast<__m128i*>(lanes), acc);
    return lanes[0] + lanes[1] + ScalarTotal(p + i, n - i);
}
#endif

// Zero-padded to five digits, so 1234 gives "01234"; a 16-bit value always fits the buffer.
std::string Padded5(unsigned v) {
    char buf[8];
    std::snprintf(buf, sizeof buf, "%05u", v);
    return buf;
}

#ifdef ZIDER_HAVE_AVX2_PATH
// The same sum 32 bytes at a time, for processors that have AVX2 (chosen at run
// time): the bytes were just copied in by the kernel and sit in cache, so the sum
// runs as fast as it can load them.
__attribute__((target("avx2"))) std::uint64_t Avx2Total(const std::uint8_t* p, std::size_t n) {
    const __m256i zero = _mm256_setzero_si256();
    __m256i acc0 = zero, acc1 = zero, acc2 = zero, acc3 = zero;
    std::size_t i = 0;
    for (; i + 128 <= n; i += 128) {
        const auto* v = reinterpret_cast<const __m256i*>(p + i);
        acc0 = _mm256_add_epi64(acc0, _mm256_sad_epu8(_mm256_loadu_si256(v + 0), zero));
        acc1 = _mm256_add_epi64(acc1, _mm256_sad_epu8(_mm256_loadu_si256(v + 1), zero));
        acc2 = _mm256_add_epi64(acc2, _mm256_sad_epu8(_mm256_loadu_si256(v + 2), zero));
        acc3 = _mm256_add_epi64(acc3, _mm256_sad_epu8(_mm256_loadu_si256(v + 3), zero));
    }
    const __m256i acc =
        _mm256_add_epi64(_mm256_add_epi64(acc0, acc1), _mm256_add_epi64(acc2, acc3));
    alignas(32) std::uint64_t lanes[4];
    _mm256_store_si256(reinterpret_cast<__m256i*>(lanes), acc);
    // Fewer than 128 bytes are left here. For n = 300 the loop takes 256, VectorTotal takes two
    // blocks of 16, and ScalarTotal adds the last 12.
    return lanes[0] + lanes[1] + lanes[2] + lanes[3] + VectorTotal(p + i, n - i);
}

bool HasAvx2() {
    // The static keeps the answer, so the processor is asked once and not for every chunk.
    static const bool has = __builtin_cpu_supports("avx2");
    return has;
}
#endif

}  // namespace

std::uint16_t AddBytes(std::uint16_t sum, std::span<const std::uint8_t> bytes) {
#ifdef ZIDER_HAVE_AVX2_PATH
    if (HasAvx2()) {
        // Cutting to 16 bits once at the end equals wrapping after every byte, since 65536 divides
        // the 64-bit range: 65535 plus a total of 2 gives 1.
        return static_cast<std::uint16_t>(sum + Avx2Total(bytes.data(), bytes.size()));
    }
#endif
#ifdef __SSE2__
    const std::uint64_t total = VectorTotal(bytes.data(), bytes.size());
#else
    const std::uint64_t total = ScalarTotal(bytes.data(), bytes.size());
#endif
    return static_cast<std::uint16_t>(sum + total);
}

namespace {

// A short text made of pieces and numbers in a buffer of its own, made a string
// once: a row's sums cost one string, not one for each piece.
class ShortText {
  public:
    ShortText& operator<<(std::string_view piece) {
        for (const char c : piece) {
            if (size_ < sizeof bytes_) {
                bytes_[size_++] = c;
            }
        }
        return *this;
    }
    ShortText& operator<<(int number) {
        const auto [end, ec] = std::to_chars(bytes_ + size_, bytes_ + sizeof bytes_, number);
        if (ec == std::errc()) {
            size_ = static_cast<std::size_t>(end - bytes_);
        }
        return *this;
    }
    std::string Text() const { return {bytes_, size_}; }

  private:
    char bytes_[48];
    std::size_t size_ = 0;
};

}  // namespace

std::string InfoSumText(const HeaderBytes& h) {
    // Starting at 65536 keeps t - 25 non-negative: 25 bytes take away at most 6375.
    int t = 65536;
    for (std::size_t i = kHeaderSumFirst; i < kHeaderSumEnd; ++i) {
        t -= h[i];
    }
    const int computed = (t - 25) % 256;
    const int stored = h[hdr::kHeaderChecksum];
    if (computed == stored) {
        return (ShortText() << "OK(" << stored << ")").Text();
    }
    return (ShortText() << "BAD(" << stored << ".CALC = " << computed << ")").Text();
}

std::string CheckSumText(const HeaderBytes& h, std::uint16_t fileByteSum) {
    const int high = h[hdr::kGlobalChecksum];
    const int low = h[hdr::kGlobalChecksum + 1];
    const int stored = high * 256 + low;
    int computed = static_cast<int>(fileByteSum) - high - low;
    if (computed < 0) {
        computed += 65536;
    }
    if (computed == stored) {
        return "OK(" + Padded5(static_cast<unsigned>(stored)) + ")";
    }
    return (ShortText() << "BAD(" << stored << ".CALC=" << computed << "(" << stored - computed
                        << "))")
        .Text();
}

std::string ChecksumKey(std::string_view checkSumText) {
    constexpr std::size_t kKeyLength = 5;
    const std::size_t skip = !checkSumText.empty() && checkSumText.front() == 'B' ? 4 : 3;
    // Counted in characters, so a UTF-8 sequence is never cut in half.
    const std::size_t begin = utf8::PrefixBytes(checkSumText, skip);
    const std::size_t end = begin + utf8::PrefixBytes(checkSumText.substr(begin), kKeyLength);
    return std::string(checkSumText.substr(begin, end - begin));
}

}  // namespace zider
