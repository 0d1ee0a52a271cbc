// Fixtures shared by the signing tests: a private temporary folder per test, a personal store
// filled from the test PKI, the NSS databases and SoftHSM2 tokens made from it, checks of a
// container's signature with the openssl tool, and small file and process helpers.
#pragma once

#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/wait.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <sstream>
#include <string>
#include <utility>

#include "ansi.h"
#include "codecs.h"
#include "container.h"
#include "firma.h"

namespace firma_test {

namespace fs = std::filesystem;

inline fs::path PkiDir() {
  return FIRMA_PKI_DIR;
}

#ifdef FIRMA_STORES_DIR
// The NSS databases and SoftHSM2 token folders of make_test_stores.sh.
inline fs::path StoresDir() {
  return FIRMA_STORES_DIR;
}
#endif

inline constexpr char kSoftHsmModule[] = "/usr/lib/softhsm/libsofthsm2.so";
inline constexpr char kPersonLine[] = "00 NOMBRE ROJO MARIA - NIF 00000000T";
inline constexpr char kEntityLine[] = "00 ENTIDAD ACME - CIF X0000000X - NOMBRE ROJO MARIA - NIF 00000000T";

inline std::string ReadFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

inline void WriteFile(const fs::path& path, std::string_view bytes) {
  std::ofstream(path, std::ios::binary).write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

// Single-quoted for /bin/sh.
inline std::string Quote(const std::string& text) {
  std::string out = "'";
  for (char c : text) {
    if (c == '\'') {
      out += "'\\''";
    } else {
      out += c;
    }
  }
  return out + "'";
}

struct CommandResult {
  int exitCode = -1;
  std::string output;  // standard output and standard error together
};

inline CommandResult RunCommand(const std::string& command) {
  CommandResult result;
  FILE* pipe = ::popen((command + " 2>&1").c_str(), "r");
  if (pipe == nullptr) return result;
  char buffer[4096];
  size_t n;
  while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) result.output.append(buffer, n);
  const int status = ::pclose(pipe);
  result.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return result;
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
  std::string Prompts() { return ReadFile(dir_ / "prompts"); }

#ifdef FIRMA_STORES_DIR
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
    return kaldoven::Utf16ToUtf8(kaldoven::Firma(
        kaldoven::Utf8ToUtf16(origen), kaldoven::Utf8ToUtf16(certificado), kaldoven::Utf8ToUtf16(destino)));
  }

  kaldoven::F64Container Container(const fs::path& path) {
    auto container = kaldoven::ReadContainer(path);
    EXPECT_TRUE(container) << path;
    return container.value_or(kaldoven::F64Container{});
  }

  static std::string Decode(const std::string& base64) {
    const auto bytes = kaldoven::Base64Decode(base64);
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
