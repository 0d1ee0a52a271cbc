// Fixtures shared by the signing tests: a private temporary folder per test, a personal store
// filled from the test PKI, the NSS databases and SoftHSM2 tokens made from it, and checks of a
// container's signature with the openssl tool.
#pragma once

#include <gtest/gtest.h>
#include <stdlib.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <initializer_list>
#include <string>
#include <string_view>
#include <utility>

#include "container.h"
#include "firma.h"
#include "messages.h"
#include "platform/text/codecs.h"
#include "platform/text/utf.h"
#include "test_support.h"

namespace firma_test {

namespace fs = std::filesystem;

inline const fs::path& PkiDir() {
  return testing_support::TestPki();
}

using testing_support::CommandResult;
using testing_support::Quote;
using testing_support::ReadFile;
using testing_support::RunCommand;
using testing_support::WriteFile;

inline constexpr char kPersonLine[] = "00 NOMBRE ROJO MARIA - NIF 00000000T";
inline constexpr char kEntityLine[] = "00 ENTIDAD ACME - CIF X0000000X - NOMBRE ROJO MARIA - NIF 00000000T";

#ifdef KALDOVEN_MAKE_TEST_STORES
inline constexpr char kSoftHsmModule[] = SOFTHSM_MODULE;

// The NSS databases and SoftHSM2 token folders of make_test_stores.sh, made once per build tree.
inline const fs::path& StoresDir() {
  static const fs::path stores = [] {
    const fs::path dir = KALDOVEN_TEST_STORES_DIR;
    const std::string command = "bash " + Quote(KALDOVEN_MAKE_TEST_STORES) + " " + Quote(PkiDir().string()) +
                                " " + Quote(dir.string());
    if (std::system(command.c_str()) != 0) ADD_FAILURE() << "make_test_stores.sh failed";
    return dir;
  }();
  return stores;
}
#endif

// The message a step raised, or 0.
inline int RaisedId(const std::function<void()>& step) {
  try {
    step();
  } catch (const kaldoven::MessageError& e) {
    return e.id();
  }
  return 0;
}

// A fresh folder per test, removed afterwards; KALDOVEN_CERT_STORE points at its "store" folder
// (not created), no NSS database or PKCS#11 module is searched, the settings file would be the
// folder's own and KALDOVEN_ASKPASS is unset.
class TempDirTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string pattern = (fs::temp_directory_path() / "firma_test_XXXXXX").string();
    ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
    dir_ = pattern;
    store_ = dir_ / "store";
    ::setenv("KALDOVEN_CERT_STORE", store_.c_str(), 1);
    ::setenv("KALDOVEN_NSS_DB", "", 1);
    ::setenv("KALDOVEN_PKCS11_MODULE", "", 1);
    ::setenv("XDG_CONFIG_HOME", dir_.c_str(), 1);
    ::unsetenv("KALDOVEN_ASKPASS");
  }
  void TearDown() override {
    std::error_code ec;
    fs::permissions(dir_, fs::perms::owner_all, fs::perm_options::add, ec);
    fs::remove_all(dir_, ec);
  }

  // Fills the store with PKI files under new names: {{"a.p12", "entity.p12"}, ...}.
  void FillStore(std::initializer_list<std::pair<const char*, const char*>> files) {
    fs::create_directories(store_);
    for (const auto& [name, source] : files) fs::copy_file(PkiDir() / source, store_ / name);
  }

  // An askpass program that records its argument and prints `output` (exit status `status`).
  fs::path MakeAskpass(const std::string& output, int status = 0) {
    const fs::path script = dir_ / "askpass.sh";
    WriteFile(script, "#!/bin/sh\nprintf '%s\\n' \"$1\" >> " + Quote((dir_ / "prompts").string()) +
                          "\nprintf '" + output + "'\nexit " + std::to_string(status) + "\n");
    fs::permissions(script, fs::perms::owner_all);
    return script;
  }

  // What the askpass program was asked, one prompt a line.
  std::string Prompts() {
    std::error_code ec;
    return fs::exists(dir_ / "prompts", ec) ? ReadFile(dir_ / "prompts") : std::string();
  }

#ifdef KALDOVEN_MAKE_TEST_STORES
  // SoftHSM2 on a copy of a token folder of the fixtures (SoftHSM writes to its files).
  fs::path UseTokens(const char* folder) {
    const fs::path copy = dir_ / folder;
    fs::copy(StoresDir() / folder, copy, fs::copy_options::recursive);
    WriteFile(dir_ / "softhsm2.conf", "directories.tokendir = " + copy.string() +
                                          "\nobjectstore.backend = file\nlog.level = ERROR\n");
    ::setenv("SOFTHSM2_CONF", (dir_ / "softhsm2.conf").c_str(), 1);
    return copy;
  }
#endif

  fs::path dir_;
  fs::path store_;
};

// Signing through FIRMA and checking what it wrote with the openssl tool.
class SigningTest : public TempDirTest {
 protected:
  // FIRMA with UTF-8 arguments; the result line as UTF-8.
  std::string Firma(const std::string& origen, const std::string& certificado, const std::string& destino) {
    return platform::text::Utf16ToUtf8(kaldoven::Firma(platform::text::Utf8ToUtf16(origen),
                                                       platform::text::Utf8ToUtf16(certificado),
                                                       platform::text::Utf8ToUtf16(destino)));
  }

  kaldoven::F64Container Container(const fs::path& path) {
    auto container = kaldoven::ReadContainer(path);
    EXPECT_TRUE(container) << path;
    return container ? std::move(*container) : kaldoven::F64Container{};
  }

  static std::string Decode(std::string_view base64) {
    const auto bytes = platform::text::Base64Decode(base64);
    return std::string(bytes.begin(), bytes.end());
  }

  // The digest text of a file as the openssl tool computes it.
  std::string OpensslDigestText(const fs::path& file) {
    const auto r = RunCommand("openssl dgst -sha1 -r " + Quote(file.string()));
    EXPECT_EQ(r.exitCode, 0) << r.output;
    std::string hex = r.output.substr(0, 40);
    std::transform(hex.begin(), hex.end(), hex.begin(), [](char c) { return c >= 'a' ? c - 32 : c; });
    return hex;
  }

  // openssl cms -verify of the container's signature against `content`, with the test CA.
  CommandResult CmsVerify(const kaldoven::F64Container& container, std::string_view content) {
    WriteFile(dir_ / "sig.der", Decode(container.signatureBase64));
    WriteFile(dir_ / "content", content);
    return RunCommand("openssl cms -verify -binary -inform DER -in " + Quote((dir_ / "sig.der").string()) +
                      " -content " + Quote((dir_ / "content").string()) + " -CAfile " +
                      Quote((PkiDir() / "ca.crt").string()) + " -out /dev/null");
  }

  // The container's signature verifies over the digest text of `source` and has exactly the wanted
  // shape as openssl prints it: SHA-1, the four signed attributes with RC2-CBC 40 alone, the
  // signer's certificate (`serialNumber`) alone and no CRL.
  void ExpectExactSignature(const kaldoven::F64Container& container, const fs::path& source,
                            const std::string& serialNumber) {
    const std::string digestText = OpensslDigestText(source);
    ASSERT_EQ(digestText.size(), 40u);
    const auto verified = CmsVerify(container, digestText);
    EXPECT_EQ(verified.exitCode, 0) << verified.output;
    EXPECT_NE(verified.output.find("Verification successful"), std::string::npos);

    const auto sig = Quote((dir_ / "sig.der").string());
    const auto parsed = RunCommand("openssl asn1parse -inform DER -in " + sig);
    ASSERT_EQ(parsed.exitCode, 0) << parsed.output;
    for (const char* wanted : {":sha1", ":contentType", ":signingTime", "UTCTIME", ":S/MIME Capabilities",
                               ":rc2-cbc", "INTEGER           :28", ":messageDigest"}) {
      EXPECT_NE(parsed.output.find(wanted), std::string::npos) << wanted;
    }
    EXPECT_EQ(Count(parsed.output, ":rc2-cbc"), 1u);
    EXPECT_EQ(Count(parsed.output, ":S/MIME Capabilities"), 1u);
    EXPECT_EQ(Count(parsed.output, ":pkcs7-data"), 2u);  // the (empty) content and contentType
    EXPECT_EQ(Count(parsed.output, "GeneralizedTime"), 0u);
    const auto certs = RunCommand("openssl pkcs7 -inform DER -print_certs -in " + sig);
    EXPECT_EQ(Count(certs.output, "subject="), 1u) << certs.output;
    EXPECT_NE(certs.output.find("serialNumber = " + serialNumber), std::string::npos);
    EXPECT_EQ(Count(certs.output, "-----BEGIN X509 CRL"), 0u);
  }

  static size_t Count(const std::string& text, const std::string& what) {
    size_t n = 0;
    for (auto at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
    return n;
  }
};

}  // namespace firma_test
