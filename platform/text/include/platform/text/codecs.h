// Base64 (encoder: RFC 4648 with padding, one line; decoder: the container format's own,
// which never rejects anything) and the form encoding of the verification request. Each runs on
// the fastest code path the processor offers (codec_paths.h), all paths giving the same bytes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace platform::text {

constexpr size_t Base64EncodedSize(size_t length) {
  return (length + 2) / 3 * 4;
}
// Room Base64DecodeTo needs for `length` characters (it stores whole words, one byte of slack).
constexpr size_t Base64DecodeCapacity(size_t length) {
  return length / 4 * 3 + 1;
}

// Writes Base64EncodedSize(length) characters to `out`; returns that count.
size_t Base64EncodeTo(const uint8_t* data, size_t length, char* out);
std::string Base64Encode(const uint8_t* data, size_t length);
inline std::string Base64Encode(std::string_view bytes) {
  return Base64Encode(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
}

// Decodes `length` characters (callers stop at the first NUL themselves) into `out`, which has
// room for Base64DecodeCapacity(length) bytes; returns the number of bytes produced. Every
// character fills a slot (foreign ones with 255); characters after the last whole group of four
// are ignored. Decoding in pieces whose lengths are multiples of four gives the same bytes.
size_t Base64DecodeTo(const char* text, size_t length, uint8_t* out);
// The text up to its first NUL, decoded.
std::vector<uint8_t> Base64Decode(std::string_view text);

// Letters and digits copied, space to '+', every other byte to %XX (uppercase hex).
// Returns the count of characters; `out` must have room for 3 * length, all of which the vector
// paths may use as scratch.
size_t FormUrlEncodeTo(const char* text, size_t length, char* out);
std::string FormUrlEncode(std::string_view text);
// Length of FormUrlEncode(text), without encoding it.
size_t FormUrlEncodedSize(std::string_view text);

}  // namespace platform::text
