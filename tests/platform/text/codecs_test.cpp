/*
 * Checks the Base64 and form-URL codecs in three ways: fixed input and output pairs, random data
 * sent there and back, and comparison of each vector path with the scalar one. The fixed pairs pin
 * down what the decoder does with foreign characters, and the comparisons then carry that
 * behaviour over to the fast paths. The last test reads the form encoding through a stream with
 * buffers of different sizes and expects the same text as the one-shot call. Random inputs use
 * fixed seeds, so a failure repeats.
 */
#include "platform/text/codecs.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "platform/text/codec_paths.h"
#include "platform/text/form_stream.h"

namespace platform::text {
namespace {

std::string AsText(const std::vector<uint8_t>& bytes) {
  return std::string(bytes.begin(), bytes.end());
}

TEST(Base64, KnownValuesRoundTrip) {
  const std::pair<std::string, std::string> cases[] = {
      {"", ""},        {"a", "YQ=="},        {"ab", "YWI="},
      {"abc", "YWJj"}, {"abcd", "YWJjZA=="}, {std::string("\xff\xfe\x00", 3), "//4A"}};
  for (const auto& [plain, encoded] : cases) {
    EXPECT_EQ(Base64Encode(plain), encoded) << plain;
    EXPECT_EQ(AsText(Base64Decode(encoded)), plain) << encoded;
  }
}

TEST(Base64, MegabyteOfBinaryRoundTrips) {
  std::mt19937 rng(7);
  // 1,000,001 is 3 × 333,333 + 2, so the text ends in a padded group: 333,334 groups, 1,333,336
  // characters.
  std::string data(1'000'001, '\0');
  for (auto& c : data) c = static_cast<char>(rng());
  data[10] = data[11] = '\0';
  const std::string encoded = Base64Encode(data);
  EXPECT_EQ(encoded.size(), Base64EncodedSize(data.size()));
  EXPECT_EQ(encoded.find_first_not_of("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/="),
            std::string::npos);
  EXPECT_EQ(AsText(Base64Decode(encoded)), data);
}

// The decoder never rejects: every character takes a slot, foreign ones with the value 255.
TEST(Base64, DecoderSlotArithmetic) {
  // In the first case CR, LF, Y and W form the second group. The low six bits of 255 are 63, so it
  // is 63, 63, 24, 22, or 0xFFF616 when joined, giving the bytes FF F6 16. The "Jj" left over is a
  // partial group and gives nothing.
  const struct {
    std::string text;
    std::string bytes;
  } cases[] = {
      // CR and LF are not skipped: they and the next two characters form a group of their own.
      {"YWJj\r\nYWJj", std::string("abc\xff\xf6\x16", 6)},
      {"YWJjZ", "abc"},                       // a trailing partial group is ignored
      {"YW\x80j", std::string("ao\xe3", 3)},  // a high byte is foreign like any other
      {"YW j", std::string("ao\xe3", 3)},     // ... and decodes as a space does
      {"YQ==YWI=", "aab"},                    // padded pieces concatenate
      {std::string("YWJj\0YWJj", 9), "abc"},  // the text ends at its first NUL
      {"====", std::string(1, '\0')},         // pads trim the group, never reject it
  };
  for (const auto& c : cases) {
    EXPECT_EQ(AsText(Base64Decode(c.text)), c.bytes) << c.text;
  }
}

TEST(Base64, DecodingInPiecesOfFourGivesTheSameBytes) {
  std::mt19937 rng(11);
  std::string text(40'003, '\0');
  // NUL is left out on purpose: it would end the whole decoding at that point, while the decoding
  // in pieces would go on with the next piece.
  const std::string alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/=\r\n \x80";
  for (auto& c : text) c = alphabet[rng() % alphabet.size()];
  const std::vector<uint8_t> whole = Base64Decode(text);

  std::vector<uint8_t> pieces(Base64DecodeCapacity(text.size()));
  size_t produced = 0;
  // 1,024 is a multiple of four, so no group is split between calls. 40,003 is 39 × 1,024 + 67,
  // and the last piece ends in a partial group of three.
  for (size_t at = 0; at < text.size(); at += 1024) {
    const size_t n = std::min<size_t>(1024, text.size() - at);
    produced += Base64DecodeTo(text.data() + at, n, pieces.data() + produced);
  }
  pieces.resize(produced);
  EXPECT_EQ(pieces, whole);
}

TEST(FormUrlEncode, EscapesAllButLettersAndDigits) {
  const std::pair<std::string, std::string> cases[] = {
      {"", ""},
      {"a b", "a+b"},
      {"=", "%3D"},
      {"&", "%26"},
      {"\xe9", "%E9"},
      {"-_.*~", "%2D%5F%2E%2A%7E"},
      {"+/=", "%2B%2F%3D"},
      {"AZaz09", "AZaz09"},
      {std::string("\x00\x0d\x0a\xff", 4), "%00%0D%0A%FF"},
      {"HID=ZUBRINOC&NIE=", "HID%3DZUBRINOC%26NIE%3D"},
  };
  for (const auto& [plain, encoded] : cases) EXPECT_EQ(FormUrlEncode(plain), encoded) << plain;
}

TEST(FormUrlEncode, MatchesAPlainReferenceOnEveryByte) {
  std::string all;
  for (int round = 0; round < 3; ++round)
    for (int c = 0; c < 256; ++c) all += static_cast<char>(c);
  std::string expected;
  for (unsigned char c : all) {
    // isalnum depends on the locale; the second test keeps high bytes escaped whatever the locale
    // is.
    if (std::isalnum(c) && c < 128) {
      expected += static_cast<char>(c);
    } else if (c == ' ') {
      expected += '+';
    } else {
      // Room for "%", two digits and the closing NUL.
      char buf[4];
      std::snprintf(buf, sizeof buf, "%%%02X", c);
      expected += buf;
    }
  }
  EXPECT_EQ(FormUrlEncode(all), expected);
}

// Every vector path the processor runs against the scalar one. The cases put each byte value at
// each position of the vector blocks, inside runs long enough for the fast paths to start.
class CodecPaths : public ::testing::TestWithParam<CodecPath> {
 protected:
  void SetUp() override {
    // Skipping in SetUp keeps the test body from running, so the processor does not meet
    // instructions it lacks.
    if (!Runs(GetParam())) GTEST_SKIP() << "this processor does not run the path";
  }
};

TEST_P(CodecPaths, DecodeMatchesScalarForEveryByteAtEveryPosition) {
  const std::string alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string clean;
  for (int i = 0; i < 3; ++i) clean += alphabet;  // 192 characters: several 32-byte blocks
  for (int c = 0; c < 256; ++c) {
    // Positions 0 to 69 cover four blocks of 16 bytes, two of 32 or one of 64, and the start of
    // the next.
    for (size_t at = 0; at < 70; ++at) {
      std::string text = clean;
      text[at] = static_cast<char>(c);
      std::vector<uint8_t> expected(Base64DecodeCapacity(text.size())), got(expected.size());
      const size_t n = Base64DecodeTo(CodecPath::kScalar, text.data(), text.size(), expected.data());
      ASSERT_EQ(Base64DecodeTo(GetParam(), text.data(), text.size(), got.data()), n) << c << " at " << at;
      // Just the n bytes reported are compared; what a path leaves behind them in the buffer does
      // not count. When c is 0 the text ends early, and n shows that both paths stopped alike.
      ASSERT_TRUE(std::equal(got.begin(), got.begin() + static_cast<long>(n), expected.begin()))
          << c << " at " << at;
    }
  }
}

TEST_P(CodecPaths, EncodingsMatchScalarAtEveryLength) {
  std::mt19937 rng(5);
  std::string bytes(300, '\0');
  for (auto& c : bytes) c = static_cast<char>(rng());
  // A space becomes "+" instead of an escape, so each seventh byte is made one to exercise that
  // branch often.
  for (size_t i = 0; i < bytes.size(); i += 7) bytes[i] = ' ';
  const std::string base64 = Base64Encode(bytes);  // escapes "+", "/" and "=" now and then
  // Lengths 0 to 300 leave every possible remainder after the vector blocks.
  for (size_t n = 0; n <= bytes.size(); ++n) {
    const auto* data = reinterpret_cast<const uint8_t*>(bytes.data());
    std::string expected(Base64EncodedSize(n), '\0'), got(expected.size(), '\0');
    Base64EncodeTo(CodecPath::kScalar, data, n, expected.data());
    Base64EncodeTo(GetParam(), data, n, got.data());
    ASSERT_EQ(got, expected) << n;
    for (const std::string_view text :
         {std::string_view(bytes).substr(0, n), std::string_view(base64).substr(0, n)}) {
      // Three characters per byte is the worst case, when each one becomes %XX.
      std::string form(3 * n, '\0'), fast(3 * n, '\0');
      form.resize(FormUrlEncodeTo(CodecPath::kScalar, text.data(), n, form.data()));
      fast.resize(FormUrlEncodeTo(GetParam(), text.data(), n, fast.data()));
      ASSERT_EQ(fast, form) << n;
      // The size is counted separately from the encoding, and callers that allocate by it need
      // both to agree.
      ASSERT_EQ(FormUrlEncodedSize(GetParam(), text), form.size()) << n;
    }
  }
}

std::string PathName(const ::testing::TestParamInfo<CodecPath>& info) {
  // Indexed by the enum's numeric value, so the order here has to follow CodecPath, and a path
  // added there needs a name here.
  const char* names[] = {"Scalar", "Ssse3", "Avx2", "Avx512"};
  return names[static_cast<int>(info.param)];
}

INSTANTIATE_TEST_SUITE_P(Vector, CodecPaths,
                         ::testing::Values(CodecPath::kSsse3, CodecPath::kAvx2, CodecPath::kAvx512),
                         PathName);

TEST(FormUrlEncodeStream, AnyRoomGivesTheWholeEncodingAgainAfterRewind) {
  const std::string document(100'000, '+');  // every byte escapes: rooms end inside escapes
  // The views point into `document`, which has to outlive the reads. The empty piece must not look
  // like the end, since a Read of 0 means that.
  const std::vector<std::string_view> pieces = {"HID=ZUBRINOC&TXT=", document, "", "&FIN=F"};
  const std::string expected = FormUrlEncode("HID=ZUBRINOC&TXT=" + document + "&FIN=F");
  FormUrlEncodeStream stream(pieces);
  EXPECT_EQ(stream.EncodedSize(), expected.size());
  // Rooms of 1 and 2 are smaller than one escape, so its rest has to wait for the next call. The
  // largest holds the whole encoding of 300,033 characters.
  for (const size_t room : {size_t{1}, size_t{2}, size_t{4096}, size_t{512 * 1024}}) {
    std::string got;
    std::vector<char> buffer(room);
    for (size_t n; (n = stream.Read(buffer.data(), room)) > 0;) got.append(buffer.data(), n);
    EXPECT_TRUE(got == expected) << "room " << room;
    stream.Rewind();
  }
}

}  // namespace
}  // namespace platform::text
