// The codecs' code paths one by one, for the differential tests and the benchmarks. Every path
// gives exactly the output of the scalar one; codecs.h uses the fastest path the processor runs.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace platform::text {

// kSsse3 is the 16-byte x86 path (SSE2 for the form encoding's size), kAvx2 the 32-byte one, and
// kAvx512 adds a 64-byte form encoder on AVX-512 with VBMI2 (the rest as kAvx2).
enum class CodecPath { kScalar, kSsse3, kAvx2, kAvx512 };

// Whether this build and processor can run `path`; the scalar path always.
bool Runs(CodecPath path);
// The path the functions of codecs.h use.
CodecPath FastestPath();

// The functions of codecs.h on a given path, which must be one the processor runs.
size_t Base64EncodeTo(CodecPath path, const uint8_t* data, size_t length, char* out);
size_t Base64DecodeTo(CodecPath path, const char* text, size_t length, uint8_t* out);
size_t FormUrlEncodeTo(CodecPath path, const char* text, size_t length, char* out);
size_t FormUrlEncodedSize(CodecPath path, std::string_view text);

}  // namespace platform::text
