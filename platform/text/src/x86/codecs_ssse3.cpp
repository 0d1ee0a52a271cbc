// The 16-byte kernels: Base64 with SSSE3's byte shuffle, the form encoding with SSE2 alone.
#if defined(__x86_64__)

#include <immintrin.h>

#include <cstring>

#include "../codec_tables.h"
#include "kernels.h"

namespace platform::text::x86 {
namespace {

#define KALDOVEN_SSSE3 __attribute__((target("ssse3")))

// Three bytes b0 b1 b2 in each 32-bit lane as the four 6-bit values, one per byte.
KALDOVEN_SSSE3 inline __m128i SplitSextets(__m128i in) {
  // Each lane becomes b1 b0 b2 b1: the 16-bit halves hold b0b1 and b1b2 in big-endian order.
  in = _mm_shuffle_epi8(in, _mm_setr_epi8(1, 0, 2, 1, 4, 3, 5, 4, 7, 6, 8, 7, 10, 9, 11, 10));
  // First and third sextets to the low byte of their half, second and fourth to the high byte.
  const __m128i ac =
      _mm_mulhi_epu16(_mm_and_si128(in, _mm_set1_epi32(0x0fc0fc00)), _mm_set1_epi32(0x04000040));
  const __m128i bd =
      _mm_mullo_epi16(_mm_and_si128(in, _mm_set1_epi32(0x003f03f0)), _mm_set1_epi32(0x01000010));
  return _mm_or_si128(ac, bd);
}

// Sextets to alphabet characters: one offset per range, picked by a byte shuffle.
KALDOVEN_SSSE3 inline __m128i SextetsToAscii(__m128i v) {
  // 0 for 0..51, 1..12 for 52..63, 13 for 0..25.
  __m128i range = _mm_subs_epu8(v, _mm_set1_epi8(51));
  range = _mm_or_si128(range, _mm_and_si128(_mm_cmpgt_epi8(_mm_set1_epi8(26), v), _mm_set1_epi8(13)));
  const __m128i offsets =
      _mm_setr_epi8('a' - 26, '0' - 52, '0' - 52, '0' - 52, '0' - 52, '0' - 52, '0' - 52, '0' - 52, '0' - 52,
                    '0' - 52, '0' - 52, '+' - 62, '/' - 63, 'A', 0, 0);
  return _mm_add_epi8(v, _mm_shuffle_epi8(offsets, range));
}

// Letters, digits, "+" and "/" to their sextets; `bad` gets a non-zero byte for any other
// character. The two nibble tables flag classes of characters whose intersection is the alphabet.
KALDOVEN_SSSE3 inline __m128i AsciiToSextets(__m128i text, __m128i& bad) {
  const __m128i lowNibbleClasses = _mm_setr_epi8(0x15, 0x11, 0x11, 0x11, 0x11, 0x11, 0x11, 0x11, 0x11, 0x11,
                                                 0x13, 0x1a, 0x1b, 0x1b, 0x1b, 0x1a);
  const __m128i highNibbleClasses = _mm_setr_epi8(0x10, 0x10, 0x01, 0x02, 0x04, 0x08, 0x04, 0x08, 0x10, 0x10,
                                                  0x10, 0x10, 0x10, 0x10, 0x10, 0x10);
  // What to add to a character to get its value, by high nibble ("/" moved to slot 1).
  const __m128i offsets = _mm_setr_epi8(0, 16, 19, 4, -65, -65, -71, -71, 0, 0, 0, 0, 0, 0, 0, 0);
  const __m128i nibble = _mm_set1_epi8(0x0f);
  const __m128i high = _mm_and_si128(_mm_srli_epi32(text, 4), nibble);
  const __m128i low = _mm_and_si128(text, nibble);
  bad = _mm_and_si128(_mm_shuffle_epi8(lowNibbleClasses, low), _mm_shuffle_epi8(highNibbleClasses, high));
  const __m128i slash = _mm_cmpeq_epi8(text, _mm_set1_epi8('/'));
  return _mm_add_epi8(text, _mm_shuffle_epi8(offsets, _mm_add_epi8(slash, high)));
}

// Four sextets per 32-bit lane to their three bytes, packed into the low 12 bytes.
KALDOVEN_SSSE3 inline __m128i PackSextets(__m128i v) {
  const __m128i pairs = _mm_maddubs_epi16(v, _mm_set1_epi32(0x01400140));
  const __m128i words = _mm_madd_epi16(pairs, _mm_set1_epi32(0x00011000));
  return _mm_shuffle_epi8(words, _mm_setr_epi8(2, 1, 0, 6, 5, 4, 10, 9, 8, 14, 13, 12, -1, -1, -1, -1));
}

// 0xff where a byte is a letter or a digit, copied as it is by the form encoding.
inline __m128i LetterOrDigit(__m128i c) {
  const __m128i letter = _mm_sub_epi8(_mm_or_si128(c, _mm_set1_epi8(0x20)), _mm_set1_epi8('a'));
  const __m128i digit = _mm_sub_epi8(c, _mm_set1_epi8('0'));
  return _mm_or_si128(_mm_cmpeq_epi8(_mm_min_epu8(letter, _mm_set1_epi8(25)), letter),
                      _mm_cmpeq_epi8(_mm_min_epu8(digit, _mm_set1_epi8(9)), digit));
}

// One group of four bytes laid out as the expansion table expects, to its output; returns the
// output's end. The store is 16 bytes whatever the length.
KALDOVEN_SSSE3 inline char* FormGroup(__m128i group, unsigned escapes, char* p) {
  const auto* shuffle = reinterpret_cast<const __m128i*>(detail::kFormExpansion.shuffle[escapes].data());
  _mm_storeu_si128(reinterpret_cast<__m128i*>(p), _mm_shuffle_epi8(group, _mm_load_si128(shuffle)));
  return p + detail::kFormExpansion.length[escapes];
}

}  // namespace

KALDOVEN_SSSE3 size_t Base64EncodeSsse3(const uint8_t* data, size_t length, char* out) {
  size_t i = 0;
  for (; i + 16 <= length; i += 12, out += 16) {
    const __m128i in = _mm_loadu_si128(reinterpret_cast<const __m128i*>(data + i));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out), SextetsToAscii(SplitSextets(in)));
  }
  return i;
}

KALDOVEN_SSSE3 size_t Base64DecodeCleanSsse3(const char* text, size_t length, uint8_t* out) {
  size_t i = 0;
  for (; i + 16 <= length; i += 16, out += 12) {
    __m128i bad;
    const __m128i v = AsciiToSextets(_mm_loadu_si128(reinterpret_cast<const __m128i*>(text + i)), bad);
    if (_mm_movemask_epi8(_mm_cmpeq_epi8(bad, _mm_setzero_si128())) != 0xffff) break;
    const __m128i bytes = PackSextets(v);
    _mm_storel_epi64(reinterpret_cast<__m128i*>(out), bytes);
    const int tail = _mm_cvtsi128_si32(_mm_srli_si128(bytes, 8));
    std::memcpy(out + 8, &tail, 4);
  }
  return i;
}

KALDOVEN_SSSE3 size_t FormUrlEncodeSsse3(const char* text, size_t length, char* out, size_t& written) {
  char* p = out;
  size_t i = 0;
  // Each group's store is 16 bytes for at most 12 of output: room for that is certain while a
  // few bytes of input are left after the block.
  for (; i + 20 <= length; i += 16) {
    const __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(text + i));
    const __m128i space = _mm_cmpeq_epi8(x, _mm_set1_epi8(' '));
    const auto escapes = ~static_cast<unsigned>(_mm_movemask_epi8(_mm_or_si128(LetterOrDigit(x), space)));
    const __m128i bytes = _mm_or_si128(_mm_andnot_si128(space, x), _mm_and_si128(space, _mm_set1_epi8('+')));
    const __m128i hex =
        _mm_setr_epi8('0', '1', '2', '3', '4', '5', '6', '7', '8', '9', 'A', 'B', 'C', 'D', 'E', 'F');
    const __m128i nibble = _mm_set1_epi8(0x0f);
    const __m128i high = _mm_shuffle_epi8(hex, _mm_and_si128(_mm_srli_epi16(x, 4), nibble));
    const __m128i low = _mm_shuffle_epi8(hex, _mm_and_si128(x, nibble));
    const __m128i percent = _mm_set1_epi8('%');
    const __m128i bytesHigh0 = _mm_unpacklo_epi32(bytes, high);
    const __m128i lowPercent0 = _mm_unpacklo_epi32(low, percent);
    const __m128i bytesHigh1 = _mm_unpackhi_epi32(bytes, high);
    const __m128i lowPercent1 = _mm_unpackhi_epi32(low, percent);
    p = FormGroup(_mm_unpacklo_epi64(bytesHigh0, lowPercent0), escapes & 15, p);
    p = FormGroup(_mm_unpackhi_epi64(bytesHigh0, lowPercent0), (escapes >> 4) & 15, p);
    p = FormGroup(_mm_unpacklo_epi64(bytesHigh1, lowPercent1), (escapes >> 8) & 15, p);
    p = FormGroup(_mm_unpackhi_epi64(bytesHigh1, lowPercent1), (escapes >> 12) & 15, p);
  }
  written = static_cast<size_t>(p - out);
  return i;
}

size_t FormUrlEncodedSizeSse2(const char* text, size_t length) {
  // A space becomes "+", one character like a letter; every other escape takes three. The escapes
  // are counted per byte position (up to 255 blocks at a time), then summed.
  size_t triples = 0;
  size_t i = 0;
  while (i + 16 <= length) {
    __m128i counts = _mm_setzero_si128();
    for (int round = 0; round < 255 && i + 16 <= length; ++round, i += 16) {
      const __m128i block = _mm_loadu_si128(reinterpret_cast<const __m128i*>(text + i));
      const __m128i one = _mm_or_si128(LetterOrDigit(block), _mm_cmpeq_epi8(block, _mm_set1_epi8(' ')));
      counts = _mm_sub_epi8(counts, _mm_andnot_si128(one, _mm_set1_epi8(-1)));
    }
    const __m128i sums = _mm_sad_epu8(counts, _mm_setzero_si128());
    triples += static_cast<size_t>(_mm_cvtsi128_si32(sums)) +
               static_cast<size_t>(_mm_cvtsi128_si32(_mm_unpackhi_epi64(sums, sums)));
  }
  return i + 2 * triples;
}

}  // namespace platform::text::x86

#endif
