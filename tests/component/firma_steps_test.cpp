// The component's own steps of FIRMA: reading the file to sign and choosing the certificate.
#include "firma_steps.h"

#include <string>
#include <vector>

#include "firma_fixture.h"
#include "messages.h"

namespace {

using namespace firma_test;

class ReadWholeFileTest : public TempDirTest {
 protected:
  // The pieces `path` is read in.
  static std::vector<std::string> Pieces(const fs::path& path) {
    platform::os::File file = kaldoven::OpenFileToSign(path);
    std::vector<std::string> pieces;
    kaldoven::ReadWholeFile(file, [&](const uint8_t* data, size_t size) {
      pieces.emplace_back(reinterpret_cast<const char*>(data), size);
    });
    return pieces;
  }
};

TEST_F(ReadWholeFileTest, UnreadablePathsRaise103) {
  for (const std::string& path : {std::string(), (dir_ / "missing").string(), dir_.string()}) {
    EXPECT_EQ(RaisedId([&] { Pieces(path); }), kaldoven::kMsgCannotReadSource) << path;
  }
}

TEST_F(ReadWholeFileTest, ReadsEveryByteInWholePiecesButTheLast) {
  std::string bytes(2 * kaldoven::kSignPiece + 1000, '\0');
  for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<char>(i * 7 + (i >> 9));
  WriteFile(dir_ / "big.bin", bytes);
  WriteFile(dir_ / "empty", "");
  const auto pieces = Pieces(dir_ / "big.bin");
  ASSERT_EQ(pieces.size(), 3u);
  EXPECT_EQ(pieces[0].size(), kaldoven::kSignPiece);
  EXPECT_EQ(pieces[1].size(), kaldoven::kSignPiece);
  EXPECT_EQ(pieces[0] + pieces[1] + pieces[2], bytes);
  EXPECT_TRUE(Pieces(dir_ / "empty").empty());
  // A file whose size the system does not know beforehand is read to its end as well.
  const auto status = Pieces("/proc/self/status");
  ASSERT_EQ(status.size(), 1u);
  EXPECT_NE(status[0].find("Pid:"), std::string::npos);
}

class FindSigningCertificateTest : public TempDirTest {};

TEST_F(FindSigningCertificateTest, ChecksInOrderStoreThenLengthThenMatch) {
  struct Case {
    bool storeExists;
    std::u16string certificado;
    int raised;
  } cases[] = {
      {false, u"00000000", kaldoven::kMsgNoStoreAccess},  // the store is looked at before the length
      {false, u"00000000T", kaldoven::kMsgNoStoreAccess},
      {true, u"0000000T", kaldoven::kMsgCertificateNotFound},    // 8 characters, contained
      {true, u"00000000T,", kaldoven::kMsgCertificateNotFound},  // 10 characters, contained
      {true, u"", kaldoven::kMsgCertificateNotFound},
      {true, u"99999999Z", kaldoven::kMsgCertificateNotFound},
      {true, u"00000000t", 0},
      {true, u"rojo mari", 0},
  };
  for (const auto& c : cases) {
    if (c.storeExists) {
      FillStore({{"person.p12", "person.p12"}});
    } else {
      fs::remove_all(store_);
    }
    EXPECT_EQ(RaisedId([&] { kaldoven::FindSigningCertificate(c.certificado); }), c.raised)
        << std::string(c.certificado.begin(), c.certificado.end());
    fs::remove_all(store_);
  }
}

}  // namespace
