// The 32-byte kernels, on AVX2. The Base64 steps are those of the SSSE3 kernels done on two
// 16-byte lanes at once.
#if defined(__x86_64__)

#include <immintrin.h>

#include <cstring>

#include "../codec_tables.h"
#include "kernels.h"

namespace platform::text::x86 {
namespace {

// Enables AVX2 per function, so the file itself can be built for plain x86-64. Helpers need it as
// well as kernels, or their intrinsics would not compile.
#define KALDOVEN_AVX2 __attribute__((target("avx2")))

// The same 16 bytes in both lanes.
#define KALDOVEN_LANES(...) _mm256_setr_epi8(__VA_ARGS__, __VA_ARGS__)

// Reads the low 12 bytes of each lane. "Man" (0x4D 0x61 0x6E) becomes the halves 0x4D61 and
// 0x616E, and leaves as 19, 22, 5, 46.
KALDOVEN_AVX2 inline __m256i SplitSextets(__m256i in) {
  in = _mm256_shuffle_epi8(in, KALDOVEN_LANES(1, 0, 2, 1, 4, 3, 5, 4, 7, 6, 8, 7, 10, 9, 11, 10));
  // The high half of a product acts as a right shift that differs per half: 0x4C00 * 0x40 >> 16 is
  // 19, and 0x0140 * 0x400 >> 16 is 5.
  const __m256i ac =
      _mm256_mulhi_epu16(_mm256_and_si256(in, _mm256_set1_epi32(0x0fc0fc00)), _mm256_set1_epi32(0x04000040));
  // Here the low half of the product shifts left: 0x0160 * 0x10 is 0x1600, which puts 22 in the
  // upper byte.
  const __m256i bd =
      _mm256_mullo_epi16(_mm256_and_si256(in, _mm256_set1_epi32(0x003f03f0)), _mm256_set1_epi32(0x01000010));
  return _mm256_or_si256(ac, bd);
}

// Sextet 19 gets range 13 and offset 'A', giving 'T'; 46 gets range 0 and becomes 'u'; 62 gets
// range 11 and becomes '+'.
KALDOVEN_AVX2 inline __m256i SextetsToAscii(__m256i v) {
  __m256i range = _mm256_subs_epu8(v, _mm256_set1_epi8(51));
  range = _mm256_or_si256(range,
                          _mm256_and_si256(_mm256_cmpgt_epi8(_mm256_set1_epi8(26), v), _mm256_set1_epi8(13)));
  const __m256i offsets =
      KALDOVEN_LANES('a' - 26, '0' - 52, '0' - 52, '0' - 52, '0' - 52, '0' - 52, '0' - 52, '0' - 52, '0' - 52,
                     '0' - 52, '0' - 52, '+' - 62, '/' - 63, 'A', 0, 0);
  return _mm256_add_epi8(v, _mm256_shuffle_epi8(offsets, range));
}

// The result has meaning only where `bad` is zero. '=' (0x3D) looks up 0x1b and 0x02, which share
// a bit, so it is flagged; bytes from 0x80 up share bit 0x10 with every low-nibble class.
KALDOVEN_AVX2 inline __m256i AsciiToSextets(__m256i text, __m256i& bad) {
  const __m256i lowNibbleClasses = KALDOVEN_LANES(0x15, 0x11, 0x11, 0x11, 0x11, 0x11, 0x11, 0x11, 0x11, 0x11,
                                                  0x13, 0x1a, 0x1b, 0x1b, 0x1b, 0x1a);
  const __m256i highNibbleClasses = KALDOVEN_LANES(0x10, 0x10, 0x01, 0x02, 0x04, 0x08, 0x04, 0x08, 0x10, 0x10,
                                                   0x10, 0x10, 0x10, 0x10, 0x10, 0x10);
  const __m256i offsets = KALDOVEN_LANES(0, 16, 19, 4, -65, -65, -71, -71, 0, 0, 0, 0, 0, 0, 0, 0);
  const __m256i nibble = _mm256_set1_epi8(0x0f);
  // The shift drags in bits from the neighbouring byte, which the mask removes.
  const __m256i high = _mm256_and_si256(_mm256_srli_epi32(text, 4), nibble);
  // Without this mask a byte with its top bit set would make the shuffle return zero, and so pass
  // as a valid character.
  const __m256i low = _mm256_and_si256(text, nibble);
  bad = _mm256_and_si256(_mm256_shuffle_epi8(lowNibbleClasses, low),
                         _mm256_shuffle_epi8(highNibbleClasses, high));
  // '/' and '+' have the same high nibble but need different offsets. The compare yields -1 for
  // '/', moving it from slot 2 to slot 1: 47 + 16 = 63, while '+' gives 43 + 19 = 62.
  const __m256i slash = _mm256_cmpeq_epi8(text, _mm256_set1_epi8('/'));
  return _mm256_add_epi8(text, _mm256_shuffle_epi8(offsets, _mm256_add_epi8(slash, high)));
}

// Four sextets per 32-bit lane to their three bytes, packed into the low 24 bytes.
KALDOVEN_AVX2 inline __m256i PackSextets(__m256i v) {
  // Joins sextets in twos, then the twos: 19 * 64 + 22 = 0x4D6 and 5 * 64 + 46 = 0x16E, then 0x4D6
  // * 0x1000 + 0x16E = 0x4D616E. The shuffle after that reverses the little-endian bytes to 4D 61
  // 6E.
  const __m256i pairs = _mm256_maddubs_epi16(v, _mm256_set1_epi32(0x01400140));
  const __m256i words = _mm256_madd_epi16(pairs, _mm256_set1_epi32(0x00011000));
  const __m256i lanes =
      _mm256_shuffle_epi8(words, KALDOVEN_LANES(2, 1, 0, 6, 5, 4, 10, 9, 8, 14, 13, 12, -1, -1, -1, -1));
  // Each lane ends in four zero bytes; this closes the gap between the lanes and moves the zeros
  // to the top.
  return _mm256_permutevar8x32_epi32(lanes, _mm256_setr_epi32(0, 1, 2, 4, 5, 6, 3, 7));
}

// Setting bit 0x20 folds upper case onto lower. AVX2 has no unsigned byte compare, so "at most 25"
// is tested as min(x, 25) == x; '@' wraps round to 255 and fails.
KALDOVEN_AVX2 inline __m256i LetterOrDigit(__m256i c) {
  const __m256i letter = _mm256_sub_epi8(_mm256_or_si256(c, _mm256_set1_epi8(0x20)), _mm256_set1_epi8('a'));
  const __m256i digit = _mm256_sub_epi8(c, _mm256_set1_epi8('0'));
  return _mm256_or_si256(_mm256_cmpeq_epi8(_mm256_min_epu8(letter, _mm256_set1_epi8(25)), letter),
                         _mm256_cmpeq_epi8(_mm256_min_epu8(digit, _mm256_set1_epi8(9)), digit));
}

KALDOVEN_AVX2 inline __m256i Load(const void* p) {
  return _mm256_loadu_si256(static_cast<const __m256i*>(p));
}

KALDOVEN_AVX2 inline void Store(void* p, __m256i v) {
  _mm256_storeu_si256(static_cast<__m256i*>(p), v);
}

// One group of eight bytes: `bytesHigh` and `lowPercent` hold its two sources in their `lane`;
// returns the output's end. The store is 32 bytes whatever the length.
template <int lane>
KALDOVEN_AVX2 inline char* FormGroup8(__m256i bytesHigh, __m256i lowPercent, unsigned escapes, char* p) {
  // The byte shuffle cannot cross lanes, so both lanes get a copy of the group's sources: 0x00
  // repeats the low lane, 0x11 the high one.
  constexpr int kBroadcast = lane == 0 ? 0x00 : 0x11;
  // The aligned loads below require both arrays of an entry to sit on 32-byte boundaries.
  const auto& entry = detail::kFormExpansion8.shuffle[escapes];
  const __m256i a =
      _mm256_shuffle_epi8(_mm256_permute2x128_si256(bytesHigh, bytesHigh, kBroadcast),
                          _mm256_load_si256(reinterpret_cast<const __m256i*>(entry.fromBytes.data())));
  const __m256i b =
      _mm256_shuffle_epi8(_mm256_permute2x128_si256(lowPercent, lowPercent, kBroadcast),
                          _mm256_load_si256(reinterpret_cast<const __m256i*>(entry.fromLow.data())));
  // `p` advances by the real length, so the next group's store overwrites the surplus of this one.
  Store(p, _mm256_or_si256(a, b));
  return p + detail::kFormExpansion8.length[escapes];
}

}  // namespace

KALDOVEN_AVX2 size_t Base64EncodeAvx2(const uint8_t* data, size_t length, char* out) {
  size_t i = 0;
  // The second load starts at i + 12 and ends at i + 28, though 24 bytes are consumed. Starting
  // the loads 12 apart gives each lane whole triples; with 27 bytes left nothing is encoded.
  for (; i + 28 <= length; i += 24, out += 32) {
    const __m128i low = _mm_loadu_si128(reinterpret_cast<const __m128i*>(data + i));
    const __m128i high = _mm_loadu_si128(reinterpret_cast<const __m128i*>(data + i + 12));
    const __m256i in = _mm256_inserti128_si256(_mm256_castsi128_si256(low), high, 1);
    Store(out, SextetsToAscii(SplitSextets(in)));
  }
  return i;
}

KALDOVEN_AVX2 size_t Base64DecodeCleanAvx2(const char* text, size_t length, uint8_t* out) {
  size_t i = 0;
  for (; i + 32 <= length; i += 32, out += 24) {
    __m256i bad;
    const __m256i v = AsciiToSextets(Load(text + i), bad);
    // Leaves before storing, so the returned count stops at the start of the rejected block and
    // none of it is written.
    if (!_mm256_testz_si256(bad, bad)) break;
    const __m256i bytes = PackSextets(v);
    // Stores 16 and then 8 bytes, because one 32-byte store would run past the 24 this block
    // produces.
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out), _mm256_castsi256_si128(bytes));
    _mm_storel_epi64(reinterpret_cast<__m128i*>(out + 16), _mm256_extracti128_si256(bytes, 1));
  }
  return i;
}

KALDOVEN_AVX2 size_t FormUrlEncodeAvx2(const char* text, size_t length, char* out, size_t& written) {
  char* p = out;
  size_t i = 0;
  // Each group's store is 32 bytes for at most 24 of output: room for that is certain while a
  // few bytes of input are left after the block.
  for (; i + 40 <= length; i += 32) {
    const __m256i x = Load(text + i);
    const __m256i space = _mm256_cmpeq_epi8(x, _mm256_set1_epi8(' '));
    // Stays unsigned so that the shift by 24 below yields a plain 8-bit index. Punctuation such as
    // '-' and '.' counts as an escape too.
    const auto escapes =
        ~static_cast<uint32_t>(_mm256_movemask_epi8(_mm256_or_si256(LetterOrDigit(x), space)));
    // A space turns into '+' without its escape bit, while a literal '+' keeps its bit and becomes
    // "%2B".
    const __m256i bytes = _mm256_blendv_epi8(x, _mm256_set1_epi8('+'), space);
    const __m256i hex =
        KALDOVEN_LANES('0', '1', '2', '3', '4', '5', '6', '7', '8', '9', 'A', 'B', 'C', 'D', 'E', 'F');
    const __m256i nibble = _mm256_set1_epi8(0x0f);
    const __m256i high = _mm256_shuffle_epi8(hex, _mm256_and_si256(_mm256_srli_epi16(x, 4), nibble));
    const __m256i low = _mm256_shuffle_epi8(hex, _mm256_and_si256(x, nibble));
    const __m256i percent = _mm256_set1_epi8('%');
    // Groups 0 and 2 in the low and high lanes of the first pair, 1 and 3 of the second.
    const __m256i bytesHigh02 = _mm256_unpacklo_epi64(bytes, high);
    const __m256i bytesHigh13 = _mm256_unpackhi_epi64(bytes, high);
    const __m256i lowPercent02 = _mm256_unpacklo_epi64(low, percent);
    const __m256i lowPercent13 = _mm256_unpackhi_epi64(low, percent);
    // The unpacks work within lanes, so text order alternates between the two pairs, low lanes
    // first.
    p = FormGroup8<0>(bytesHigh02, lowPercent02, escapes & 0xff, p);
    p = FormGroup8<0>(bytesHigh13, lowPercent13, (escapes >> 8) & 0xff, p);
    p = FormGroup8<1>(bytesHigh02, lowPercent02, (escapes >> 16) & 0xff, p);
    // `p` is at most 3 * i + 72 past `out` here, and the store ends by 3 * i + 104, inside the 3 *
    // i + 120 that the loop condition ensures.
    p = FormGroup8<1>(bytesHigh13, lowPercent13, escapes >> 24, p);
  }
  written = static_cast<size_t>(p - out);
  return i;
}

KALDOVEN_AVX2 size_t FormUrlEncodedSizeAvx2(const char* text, size_t length) {
  // Counted as in the SSE2 kernel.
  size_t triples = 0;
  size_t i = 0;
  while (i + 32 <= length) {
    __m256i counts = _mm256_setzero_si256();
    // A byte counter holds at most 255, so a 256th round could wrap it to zero.
    for (int round = 0; round < 255 && i + 32 <= length; ++round, i += 32) {
      const __m256i block = Load(text + i);
      const __m256i one =
          _mm256_or_si256(LetterOrDigit(block), _mm256_cmpeq_epi8(block, _mm256_set1_epi8(' ')));
      // Subtracting -1 adds one at each escaped position.
      counts = _mm256_sub_epi8(counts, _mm256_andnot_si256(one, _mm256_set1_epi8(-1)));
    }
    const __m256i sums = _mm256_sad_epu8(counts, _mm256_setzero_si256());
    triples += static_cast<size_t>(_mm256_extract_epi64(sums, 0) + _mm256_extract_epi64(sums, 1) +
                                   _mm256_extract_epi64(sums, 2) + _mm256_extract_epi64(sums, 3));
  }
  // Each escape adds two characters to the one already counted in `i`: 32 bytes with two escapes
  // give 36.
  return i + 2 * triples;
}

}  // namespace platform::text::x86

#endif
