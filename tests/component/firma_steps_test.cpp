// The component's own steps of FIRMA: reading the file to sign and choosing the certificate.
#include "firma_steps.h"

#include "firma_fixture.h"
#include "messages.h"

namespace {

using namespace firma_test;

class ReadWholeFileTest : public TempDirTest {};

TEST_F(ReadWholeFileTest, UnreadablePathsRaise103) {
  for (const std::string& path : {std::string(), (dir_ / "missing").string(), dir_.string()}) {
    EXPECT_EQ(RaisedId([&] { kaldoven::ReadWholeFile(path); }), kaldoven::kMsgCannotReadSource) << path;
  }
}

TEST_F(ReadWholeFileTest, ReadsEveryByte) {
  std::string bytes(300000, '\0');
  for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<char>(i * 7 + (i >> 9));
  WriteFile(dir_ / "big.bin", bytes);
  WriteFile(dir_ / "empty", "");
  for (const auto& [name, expected] : {std::pair{"big.bin", bytes}, std::pair{"empty", std::string()}}) {
    const auto file = kaldoven::ReadWholeFile((dir_ / name).string());
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(file.data.get()), file.size), expected) << name;
  }
  // A file whose size the system does not know beforehand is read to its end as well.
  const auto status = kaldoven::ReadWholeFile("/proc/self/status");
  const std::string text(reinterpret_cast<const char*>(status.data.get()), status.size);
  EXPECT_NE(text.find("Name:"), std::string::npos);
  EXPECT_NE(text.find("Pid:"), std::string::npos);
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
