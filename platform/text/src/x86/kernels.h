// The x86 vector kernels of the codecs. Each handles whole blocks from the start of its input and
// returns how much it consumed; the caller finishes the rest on the scalar path, so a kernel
// never decides anything the scalar path would decide differently. Only called on processors
// that run them (codecs.cpp checks).
#pragma once

#include <cstddef>
#include <cstdint>

namespace platform::text::x86 {

// Base64 encoding of whole blocks (12 bytes for SSSE3, 24 for AVX2) while the block's 16-byte
// loads stay within `length`. Returns the bytes consumed, a multiple of 3; writes consumed / 3 * 4
// characters.
size_t Base64EncodeSsse3(const uint8_t* data, size_t length, char* out);
size_t Base64EncodeAvx2(const uint8_t* data, size_t length, char* out);

// Base64 decoding of leading blocks (16 characters for SSSE3, 32 for AVX2) made only of the 64
// characters of the alphabet: no pad, nothing foreign. Stops at the first block that is not, or
// when less than a block is left. Returns the characters consumed, a multiple of 4; writes exactly
// consumed / 4 * 3 bytes.
size_t Base64DecodeCleanSsse3(const char* text, size_t length, uint8_t* out);
size_t Base64DecodeCleanAvx2(const char* text, size_t length, uint8_t* out);

// Form encoding of whole blocks (16 bytes for SSSE3, 32 for AVX2, 64 for AVX-512 with VBMI2 and
// BMI2), the last few bytes left to the caller. Returns the bytes consumed and sets `written`; may store
// scratch bytes past what it wrote, but never past 3 * length bytes of `out`.
size_t FormUrlEncodeSsse3(const char* text, size_t length, char* out, size_t& written);
size_t FormUrlEncodeAvx2(const char* text, size_t length, char* out, size_t& written);
size_t FormUrlEncodeAvx512(const char* text, size_t length, char* out, size_t& written);

// The form-encoded size of the first length / 16 (or / 32) * 16 (or 32) bytes.
size_t FormUrlEncodedSizeSse2(const char* text, size_t length);
size_t FormUrlEncodedSizeAvx2(const char* text, size_t length);

}  // namespace platform::text::x86
