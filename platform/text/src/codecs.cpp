#include "platform/text/codecs.h"

#include <array>
#include <bit>
#include <cstring>
#include <memory>

namespace platform::text {
namespace {

constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

constexpr std::array<uint8_t, 256> MakeDecodeTable() {
  std::array<uint8_t, 256> t{};
  for (auto& v : t) v = 255;
  for (int i = 0; i < 64; ++i) t[static_cast<uint8_t>(kAlphabet[i])] = static_cast<uint8_t>(i);
  t['='] = 64;
  return t;
}
constexpr std::array<uint8_t, 256> kDecode = MakeDecodeTable();

// Each slot's contribution to the group's three output bytes (little-endian in a word), so a
// group is four loads and three ORs. The masks are exactly the format's own arithmetic.
struct DecodeTables {
  std::array<uint32_t, 256> s1, s2, s3, s4;
};
constexpr DecodeTables MakeDecodeTables() {
  DecodeTables t{};
  for (int c = 0; c < 256; ++c) {
    const uint32_t v = kDecode[c];
    t.s1[c] = (v << 2) & 255;
    t.s2[c] = ((v >> 4) & 3) | (((v & 15) << 4) << 8);
    t.s3[c] = (((v >> 2) & 15) << 8) | (((v & 3) << 6) << 16);
    t.s4[c] = v << 16;  // not masked: a foreign character sets the whole third byte
  }
  return t;
}
constexpr DecodeTables kSlots = MakeDecodeTables();

// Two Base64 characters for every 12-bit value.
struct EncodeTable {
  std::array<uint16_t, 4096> pair;
};
constexpr EncodeTable MakeEncodeTable() {
  EncodeTable t{};
  for (int v = 0; v < 4096; ++v) {
    const auto hi = static_cast<uint8_t>(kAlphabet[v >> 6]);
    const auto lo = static_cast<uint8_t>(kAlphabet[v & 63]);
    t.pair[v] = static_cast<uint16_t>(hi | (lo << 8));  // memory order: hi, lo
  }
  return t;
}
constexpr EncodeTable kPairs = MakeEncodeTable();

// Form encoding: the bytes to emit for each input byte, and how many.
struct FormTable {
  std::array<std::array<char, 4>, 256> text;
  std::array<uint8_t, 256> length;
};
constexpr FormTable MakeFormTable() {
  FormTable t{};
  constexpr char hex[] = "0123456789ABCDEF";
  for (int c = 0; c < 256; ++c) {
    const bool alnum = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9');
    if (alnum) {
      t.text[c] = {static_cast<char>(c), 0, 0, 0};
      t.length[c] = 1;
    } else if (c == ' ') {
      t.text[c] = {'+', 0, 0, 0};
      t.length[c] = 1;
    } else {
      t.text[c] = {'%', hex[c >> 4], hex[c & 15], 0};
      t.length[c] = 3;
    }
  }
  return t;
}
constexpr FormTable kForm = MakeFormTable();

inline void Store16(char* out, uint16_t v) {
  out[0] = static_cast<char>(v & 0xFF);  // compilers fuse these into one 16-bit store
  out[1] = static_cast<char>(v >> 8);
}

}  // namespace

size_t Base64EncodeTo(const uint8_t* data, size_t length, char* out) {
  char* p = out;
  size_t i = 0;
  if constexpr (std::endian::native == std::endian::little) {
    // Four input bytes loaded at once (the fourth belongs to the next group, so the last group
    // is left to the loop below) and four characters stored at once.
    for (; i + 4 <= length; i += 3) {
      uint32_t x;
      std::memcpy(&x, data + i, 4);
      const uint32_t v = __builtin_bswap32(x) >> 8;
      const uint32_t chars = kPairs.pair[v >> 12] | (uint32_t{kPairs.pair[v & 4095]} << 16);
      std::memcpy(p, &chars, 4);
      p += 4;
    }
  }
  for (; i + 3 <= length; i += 3) {
    const uint32_t v = (uint32_t{data[i]} << 16) | (uint32_t{data[i + 1]} << 8) | data[i + 2];
    Store16(p, kPairs.pair[v >> 12]);
    Store16(p + 2, kPairs.pair[v & 4095]);
    p += 4;
  }
  const size_t rest = length - i;
  if (rest != 0) {
    const uint32_t b0 = data[i];
    const uint32_t b1 = rest == 2 ? data[i + 1] : 0;
    p[0] = kAlphabet[b0 >> 2];
    p[1] = kAlphabet[((b0 & 3) << 4) | (b1 >> 4)];
    p[2] = rest == 2 ? kAlphabet[(b1 & 15) << 2] : '=';
    p[3] = '=';
    p += 4;
  }
  return static_cast<size_t>(p - out);
}

std::string Base64Encode(const uint8_t* data, size_t length) {
  std::string out(Base64EncodedSize(length), '\0');
  Base64EncodeTo(data, length, out.data());
  return out;
}

size_t Base64DecodeTo(const char* text, size_t length, uint8_t* out) {
  const auto* in = reinterpret_cast<const uint8_t*>(text);
  uint8_t* p = out;
  const size_t groups = length / 4;
  for (size_t g = 0; g < groups; ++g, in += 4) {
    const uint32_t word = kSlots.s1[in[0]] | kSlots.s2[in[1]] | kSlots.s3[in[2]] | kSlots.s4[in[3]];
    if constexpr (std::endian::native == std::endian::little) {
      std::memcpy(p, &word, 4);  // the fourth byte is slack, overwritten by the next group
    } else {
      p[0] = static_cast<uint8_t>(word), p[1] = static_cast<uint8_t>(word >> 8),
      p[2] = static_cast<uint8_t>(word >> 16);
    }
    p += 3;
    // A pad trims this group's output; rare, so one predictable branch.
    if ((in[2] == '=') | (in[3] == '=')) p -= (in[2] == '=') + (in[3] == '=');
  }
  return static_cast<size_t>(p - out);
}

std::vector<uint8_t> Base64Decode(std::string_view text) {
  const auto nul = text.find('\0');
  if (nul != std::string_view::npos) text = text.substr(0, nul);
  std::vector<uint8_t> out(Base64DecodeCapacity(text.size()));
  out.resize(Base64DecodeTo(text.data(), text.size(), out.data()));
  return out;
}

size_t FormUrlEncodeTo(const char* text, size_t length, char* out) {
  char* p = out;
  const auto* in = reinterpret_cast<const uint8_t*>(text);
  // Whole 4-byte entries are stored while room is certain; the tail copies exactly.
  size_t i = 0;
  for (; i + 1 < length; ++i) {
    const uint8_t c = in[i];
    std::memcpy(p, kForm.text[c].data(), 4);
    p += kForm.length[c];
  }
  for (; i < length; ++i) {
    const uint8_t c = in[i];
    std::memcpy(p, kForm.text[c].data(), kForm.length[c]);
    p += kForm.length[c];
  }
  return static_cast<size_t>(p - out);
}

std::string FormUrlEncode(std::string_view text) {
  auto buffer = std::make_unique_for_overwrite<char[]>(text.size() * 3 + 1);
  const size_t n = FormUrlEncodeTo(text.data(), text.size(), buffer.get());
  return std::string(buffer.get(), n);
}

size_t FormUrlEncodedSize(std::string_view text) {
  size_t n = 0;
  for (const char c : text) n += kForm.length[static_cast<uint8_t>(c)];
  return n;
}

}  // namespace platform::text
