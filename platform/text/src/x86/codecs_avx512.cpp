// The 64-byte form encoding on AVX-512 (VBMI and VBMI2) with BMI2: every byte becomes the triple
// "%" high low, or its own character with two spare slots, and one compress per 16 bytes keeps
// the slots that count.
#if defined(__x86_64__)

#include <immintrin.h>

#include <array>
#include <cstdint>

#include "kernels.h"

namespace platform::text::x86 {
namespace {

#define KALDOVEN_AVX512 __attribute__((target("avx512f,avx512bw,avx512vbmi,avx512vbmi2,bmi2,popcnt")))

// Bit 3k of a triple mask: the first slot of byte k's triple.
constexpr uint64_t kTripleStarts = 0x249249249249;

// For each quarter of the 64 bytes: the byte permutation that lays its 16 bytes out as triples,
// taking the byte itself from the block (indices below 64) and its hex digits from the pairs of
// that quarter (indices 64 and up).
struct TripleIndices {
  alignas(64) std::array<std::array<uint8_t, 64>, 4> quarter;
};

constexpr TripleIndices MakeTripleIndices() {
  TripleIndices t{};
  for (int q = 0; q < 4; ++q) {
    for (int k = 0; k < 16; ++k) {
      t.quarter[q][3 * k] = static_cast<uint8_t>(16 * q + k);
      t.quarter[q][3 * k + 1] = static_cast<uint8_t>(64 + 2 * k);
      t.quarter[q][3 * k + 2] = static_cast<uint8_t>(64 + 2 * k + 1);
    }
  }
  return t;
}

constexpr TripleIndices kTriples = MakeTripleIndices();

}  // namespace

KALDOVEN_AVX512 size_t FormUrlEncodeAvx512(const char* text, size_t length, char* out, size_t& written) {
  char* p = out;
  size_t i = 0;
  alignas(64) static constexpr char kHex[] =
      "0123456789ABCDEF0123456789ABCDEF0123456789ABCDEF0123456789ABCDEF";
  const __m512i hex = _mm512_load_si512(kHex);
  const __m512i nibble = _mm512_set1_epi8(0x0f);
  // Each quarter's store is 64 bytes for at least 16 of output: room for that is certain while a
  // few bytes of input are left after the block.
  for (; i + 80 <= length; i += 64) {
    const __m512i x = _mm512_loadu_si512(text + i);
    const __m512i letter = _mm512_sub_epi8(_mm512_or_si512(x, _mm512_set1_epi8(0x20)), _mm512_set1_epi8('a'));
    const __mmask64 isLetter = _mm512_cmple_epu8_mask(letter, _mm512_set1_epi8(25));
    const __mmask64 isDigit =
        _mm512_cmple_epu8_mask(_mm512_sub_epi8(x, _mm512_set1_epi8('0')), _mm512_set1_epi8(9));
    const __mmask64 isSpace = _mm512_cmpeq_epi8_mask(x, _mm512_set1_epi8(' '));
    const uint64_t escapes = ~static_cast<uint64_t>(isLetter | isDigit | isSpace);
    const __m512i bytes = _mm512_mask_blend_epi8(isSpace, x, _mm512_set1_epi8('+'));
    const __m512i high = _mm512_shuffle_epi8(hex, _mm512_and_si512(_mm512_srli_epi16(x, 4), nibble));
    const __m512i low = _mm512_shuffle_epi8(hex, _mm512_and_si512(x, nibble));
    // Per 16-byte lane q: the digit pairs of bytes 16q..16q+7, and of 16q+8..16q+15.
    const __m512i pairsFirst = _mm512_unpacklo_epi8(high, low);
    const __m512i pairsSecond = _mm512_unpackhi_epi8(high, low);
    for (int q = 0; q < 4; ++q) {
      // The quarter's 16 digit pairs in order at the start of one register.
      const __m512i pairs = _mm512_permutex2var_epi64(
          pairsFirst, _mm512_setr_epi64(2 * q, 2 * q + 1, 8 + 2 * q, 9 + 2 * q, 0, 0, 0, 0), pairsSecond);
      const __m512i triples = _mm512_permutex2var_epi8(
          bytes, _mm512_load_si512(reinterpret_cast<const __m512i*>(kTriples.quarter[q].data())), pairs);
      const uint64_t quarterEscapes = (escapes >> (16 * q)) & 0xffff;
      const uint64_t starts = _pdep_u64(quarterEscapes, kTripleStarts);
      const __m512i marked = _mm512_mask_blend_epi8(starts, triples, _mm512_set1_epi8('%'));
      const uint64_t keep = kTripleStarts | (starts << 1) | (starts << 2);
      _mm512_storeu_si512(p, _mm512_maskz_compress_epi8(keep, marked));
      p += 16 + 2 * __builtin_popcountll(quarterEscapes);
    }
  }
  written = static_cast<size_t>(p - out);
  return i;
}

}  // namespace platform::text::x86

#endif
