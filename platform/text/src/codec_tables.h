// Tables shared by the codecs' scalar and vector paths.
#pragma once

#include <array>
#include <cstdint>

namespace platform::text::detail {

inline constexpr char kBase64Alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

// Form encoding: the bytes to emit for each input byte (padded to four, so one 4-byte store
// writes any of them), and how many of them count.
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

inline constexpr FormTable kForm = MakeFormTable();

// The vector form encoders work on groups of four bytes laid out as [the bytes, spaces already
// "+"; their high hex digits; their low hex digits; "%" four times]. For each 4-bit set of which
// bytes escape: the byte shuffle that gives the group's output, and the output's length.
struct FormExpansion {
  alignas(16) std::array<std::array<int8_t, 16>, 16> shuffle;
  std::array<uint8_t, 16> length;
};

constexpr FormExpansion MakeFormExpansion() {
  FormExpansion t{};
  for (int escapes = 0; escapes < 16; ++escapes) {
    int n = 0;
    for (int k = 0; k < 4; ++k) {
      if (escapes & (1 << k)) {
        t.shuffle[escapes][n++] = 12;
        t.shuffle[escapes][n++] = static_cast<int8_t>(4 + k);
        t.shuffle[escapes][n++] = static_cast<int8_t>(8 + k);
      } else {
        t.shuffle[escapes][n++] = static_cast<int8_t>(k);
      }
    }
    t.length[escapes] = static_cast<uint8_t>(n);
    while (n < 16) t.shuffle[escapes][n++] = -1;
  }
  return t;
}

inline constexpr FormExpansion kFormExpansion = MakeFormExpansion();

// The same for groups of eight bytes in two 16-byte sources, each broadcast to both halves of a
// 32-byte register: [the bytes; their high hex digits] and [their low hex digits; "%" eight
// times]. The output is the OR of the two shuffles.
struct FormExpansion8 {
  struct Entry {
    alignas(32) std::array<int8_t, 32> fromBytes;
    alignas(32) std::array<int8_t, 32> fromLow;
  };
  std::array<Entry, 256> shuffle;
  std::array<uint8_t, 256> length;
};

constexpr FormExpansion8 MakeFormExpansion8() {
  FormExpansion8 t{};
  for (int escapes = 0; escapes < 256; ++escapes) {
    auto& e = t.shuffle[escapes];
    for (auto& b : e.fromBytes) b = -1;
    for (auto& b : e.fromLow) b = -1;
    int n = 0;
    for (int k = 0; k < 8; ++k) {
      if (escapes & (1 << k)) {
        e.fromLow[n++] = 8;
        e.fromBytes[n++] = static_cast<int8_t>(8 + k);
        e.fromLow[n++] = static_cast<int8_t>(k);
      } else {
        e.fromBytes[n++] = static_cast<int8_t>(k);
      }
    }
    t.length[escapes] = static_cast<uint8_t>(n);
  }
  return t;
}

inline constexpr FormExpansion8 kFormExpansion8 = MakeFormExpansion8();

}  // namespace platform::text::detail
