// Differential: every code path the processor runs gives the scalar path's output, byte for byte,
// for Base64 encoding and decoding, the form encoding and its size; and the streamed form
// encoding, read in pieces of any room, gives the whole one.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "platform/text/codec_paths.h"
#include "platform/text/codecs.h"
#include "platform/text/form_stream.h"

namespace {

using platform::text::CodecPath;

constexpr CodecPath kVectorPaths[] = {CodecPath::kSsse3, CodecPath::kAvx2, CodecPath::kAvx512};

void Check(bool ok) {
  if (!ok) std::abort();
}

// The input as Base64 text that is mostly clean runs of the alphabet, so the vector decoders'
// fast path runs, broken now and then by what makes it stop: pads, line breaks, foreign bytes.
std::string MostlyClean(std::string_view bytes) {
  static constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  static constexpr char kBreakers[] = "==\r\n \x80\xff\x00-_.:*@[`{";
  std::string text;
  for (const char c : bytes) {
    const auto b = static_cast<uint8_t>(c);
    text += b < 0xf0 ? kAlphabet[b % 64] : kBreakers[b - 0xf0];
  }
  return text;
}

void CompareBase64(std::string_view text) {
  const auto* data = reinterpret_cast<const uint8_t*>(text.data());
  std::string encoded(platform::text::Base64EncodedSize(text.size()), '\0');
  std::vector<uint8_t> decoded(platform::text::Base64DecodeCapacity(text.size()));
  const size_t encodedSize = Base64EncodeTo(CodecPath::kScalar, data, text.size(), encoded.data());
  const size_t decodedSize = Base64DecodeTo(CodecPath::kScalar, text.data(), text.size(), decoded.data());
  for (const CodecPath path : kVectorPaths) {
    if (!Runs(path)) continue;
    std::string e(encoded.size(), '\0');
    Check(Base64EncodeTo(path, data, text.size(), e.data()) == encodedSize && e == encoded);
    std::vector<uint8_t> d(decoded.size());
    Check(Base64DecodeTo(path, text.data(), text.size(), d.data()) == decodedSize &&
          std::memcmp(d.data(), decoded.data(), decodedSize) == 0);
  }
}

void CompareForm(std::string_view text) {
  std::string encoded(3 * text.size(), '\0');
  const size_t size = FormUrlEncodeTo(CodecPath::kScalar, text.data(), text.size(), encoded.data());
  encoded.resize(size);
  Check(FormUrlEncodedSize(CodecPath::kScalar, text) == size);
  for (const CodecPath path : kVectorPaths) {
    if (!Runs(path)) continue;
    std::string e(3 * text.size(), '\0');
    e.resize(FormUrlEncodeTo(path, text.data(), text.size(), e.data()));
    Check(e == encoded && FormUrlEncodedSize(path, text) == size);
  }
}

// The input cut into pieces and streamed through rooms of varying size, both taken from its
// first bytes.
void CompareStream(std::string_view text) {
  if (text.size() < 2) return;
  const size_t cut = static_cast<uint8_t>(text[0]) % text.size();
  const size_t room = 1 + static_cast<uint8_t>(text[1]) % 97;
  const std::vector<std::string_view> pieces = {text.substr(0, cut), "&FIR=", text.substr(cut)};
  std::string whole;
  for (const auto piece : pieces) whole += piece;
  const std::string expected = platform::text::FormUrlEncode(whole);
  platform::text::FormUrlEncodeStream stream(pieces);
  Check(stream.EncodedSize() == expected.size());
  for (int round = 0; round < 2; ++round) {
    std::string got;
    std::vector<char> buffer(room + round * 4096);
    for (size_t n; (n = stream.Read(buffer.data(), buffer.size())) > 0;) got.append(buffer.data(), n);
    Check(got == expected);
    stream.Rewind();
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  const std::string clean = MostlyClean(bytes);
  CompareBase64(bytes);
  CompareBase64(clean);
  CompareForm(bytes);
  CompareForm(clean);
  CompareStream(bytes);
  return 0;
}
