// FIRMA end to end: containers written from the test PKI's store, checked by the openssl tools.
#include <algorithm>

#include "firma_fixture.h"

namespace {

using namespace firma_test;

class FirmaTest : public SigningTest {
 protected:
  // Every path below the test folder except the store and what the test made itself.
  std::vector<std::string> Written() {
    // Folders are listed as well as files. The filter compares prefixes, so a test's own file
    // called "info" would be left out too.
    std::vector<std::string> paths;
    for (const auto& entry : fs::recursive_directory_iterator(dir_)) {
      const auto relative = fs::relative(entry.path(), dir_).string();
      if (relative.starts_with("store") || relative.starts_with("in")) continue;
      paths.push_back(relative);
    }
    // Directory iteration has no defined order, so the list is sorted to make results comparable.
    std::sort(paths.begin(), paths.end());
    return paths;
  }
};

TEST_F(FirmaTest, ContainerHoldsTheFileAndASignatureOfItsDigestText) {
  FillStore({{"person.p12", "person.p12"}});
  fs::create_directories(dir_ / "in");
  std::string bytes = "%PDF-1.4\r\n";
  // Nearly twenty rounds through all 256 byte values put zero bytes and line ends into the
  // document, which must come back unchanged from the Base64 block.
  for (int i = 0; i < 5000; ++i) bytes += static_cast<char>(i % 256);
  const fs::path source = dir_ / "in" / "factura.pdf";
  WriteFile(source, bytes);

  ASSERT_EQ(Firma(source.string(), "00000000T", (dir_ / "out.f64").string()), kPersonLine);
  const auto container = Container(dir_ / "out.f64");
  EXPECT_EQ(container.fileName, "factura.pdf");
  EXPECT_EQ(Decode(container.documentBase64), bytes);

  ExpectExactSignature(container, source, "00000000T");
  const std::string digestText = OpensslDigestText(source);
  // The signature covers exactly the 40 hex digits of the SHA-1, so neither the file's own bytes
  // nor the digits followed by a line end may verify.
  for (const std::string& other : {bytes, digestText + "\r\n"}) {
    EXPECT_NE(CmsVerify(container, other).exitCode, 0);
  }
  std::string lower = digestText;
  // Digits sort below 'A' and stay as they are; 'A' to 'F' move up by 32 to lower case. The signed
  // text is upper case, so this variant must fail.
  std::transform(lower.begin(), lower.end(), lower.begin(), [](char c) { return c >= 'A' ? c + 32 : c; });
  EXPECT_NE(CmsVerify(container, lower).exitCode, 0);
}

TEST_F(FirmaTest, EmptyFileIsSignedWithAnEmptyDocumentBlock) {
  FillStore({{"entity.p12", "entity.p12"}});
  WriteFile(dir_ / "vacio.txt", "");
  // The lower-case argument finds the upper-case X0000000X, so case does not matter in the search.
  ASSERT_EQ(Firma((dir_ / "vacio.txt").string(), "x0000000x", (dir_ / "out.f64").string()), kEntityLine);
  const auto container = Container(dir_ / "out.f64");
  EXPECT_EQ(container.documentBase64, "");
  // This is the SHA-1 of zero bytes, written out so that the expected text does not come from
  // running a tool on the file.
  const auto verified = CmsVerify(container, "DA39A3EE5E6B4B0D3255BFEF95601890AFD80709");
  EXPECT_EQ(verified.exitCode, 0) << verified.output;
}

TEST_F(FirmaTest, SelectsTheCertificateOrFailsWritingNothing) {
  WriteFile(dir_ / "doc.txt", "hola");
  // A certificate without its private key: found, but it cannot sign.
  const auto nokey =
      RunCommand("openssl pkcs12 -export -nokeys -passout pass: -in " +
                 Quote((PkiDir() / "person.crt").string()) + " -out " + Quote((dir_ / "nokey.p12").string()));
  ASSERT_EQ(nokey.exitCode, 0) << nokey.output;

  // Files are tried in name order, so the number 00000000T yields the entity when its file is
  // a.p12, because that certificate carries the same number. A number must match whole: seven
  // zeros and a T, or a trailing blank, find nothing. "rojo mari" is only part of a name and still
  // matches, but it passes over the entity in a.p12 although the name also appears in its result
  // line.
  struct Case {
    const char* certificado;
    std::vector<std::pair<std::string, fs::path>> store;  // from the PKI folder; empty: no store at all
    std::string result;
  } cases[] = {
      {"00000000T", {{"a.p12", "entity.p12"}, {"b.p12", "person.p12"}}, kEntityLine},  // first in name order
      {"00000000T", {{"a.p12", "person.p12"}, {"b.p12", "entity.p12"}}, kPersonLine},
      {"rojo mari", {{"a.p12", "entity.p12"}, {"b.p12", "person.p12"}}, kPersonLine},
      {"11111111H",
       {{"x.p12", "expired.p12"}},
       "00 NOMBRE PASADO ANA - NIF 11111111H"},  // validity not checked
      {"0000000T",
       {{"a.p12", "person.p12"}},
       "03 El certificado indicado no existe en el almacén de certificados."},
      {"00000000T ",
       {{"a.p12", "person.p12"}},
       "03 El certificado indicado no existe en el almacén de certificados."},
      {"99999999R",
       {{"a.p12", "person.p12"}},
       "03 El certificado indicado no existe en el almacén de certificados."},
      {"00000000T", {}, "02 No se tiene acceso al almacén de certificados."},
      {"000", {}, "02 No se tiene acceso al almacén de certificados."},
      {"00000000T", {{"a.p12", dir_ / "nokey.p12"}}, "05 No se ha podido realizar la firma."},
  };
  for (const auto& c : cases) {
    // Clearing both folders keeps the cases independent, and a case with an empty list then runs
    // with no store folder at all, which gives 02 instead of 03.
    fs::remove_all(store_);
    fs::remove_all(dir_ / "out");
    if (!c.store.empty()) {
      fs::create_directories(store_);
      for (const auto& [name, source] : c.store) {
        // Joining an absolute path replaces the left side, which is how nokey.p12 from the test
        // folder gets into the store; plain names come from the PKI folder.
        fs::copy_file(PkiDir() / source, store_ / name);
      }
    }
    // Two missing levels above the file reveal a run that creates folders before it knows that
    // signing worked.
    const std::string target = (dir_ / "out" / "sub" / "firmado.f64").string();
    EXPECT_EQ(Firma((dir_ / "doc.txt").string(), c.certificado, target), c.result) << c.certificado;
    const bool signs = c.result.starts_with("00");
    EXPECT_EQ(fs::exists(target), signs) << c.certificado;
    EXPECT_EQ(fs::exists(dir_ / "out"), signs) << "no directory is made on failure: " << c.certificado;
  }
}

TEST_F(FirmaTest, UnreadableSourceFailsBeforeTheStoreIsLookedAt) {
  // No store at all: the file's message comes first.
  fs::create_directories(dir_ / "in");
  // An empty name, a missing file and a folder must all give the same line.
  for (const std::string& source :
       {std::string(), (dir_ / "in" / "missing.pdf").string(), (dir_ / "in").string()}) {
    EXPECT_EQ(Firma(source, "00000000T", (dir_ / "out" / "x.f64").string()),
              "01 No se ha podido leer el fichero a firmar.")
        << source;
  }
  // Written leaves out "in", so an empty list means that neither the "out" folder nor a temporary
  // file was left behind.
  EXPECT_TRUE(Written().empty());
}

TEST_F(FirmaTest, TargetFoldersAreCreatedAndAnUnwritableTargetGives106) {
  FillStore({{"person.p12", "person.p12"}});
  WriteFile(dir_ / "doc.txt", "hola");
  const fs::path nested = dir_ / "a" / "b" / "c" / "doc.f64";
  EXPECT_EQ(Firma((dir_ / "doc.txt").string(), "00000000T", nested.string()), kPersonLine);
  EXPECT_EQ(Decode(Container(nested).documentBase64), "hola");

  fs::create_directories(dir_ / "isdir.f64");
  // A folder in the target's place and an empty path both fail at the writing step, after the
  // certificate has been found.
  for (const fs::path& target : {dir_ / "isdir.f64", fs::path()}) {
    EXPECT_EQ(Firma((dir_ / "doc.txt").string(), "00000000T", target.string()),
              "04 No se ha podido grabar el fichero de firma en la ruta indicada.")
        << target;
  }
  // The failed attempt must not leave a partly written file inside the folder either.
  EXPECT_TRUE(fs::is_empty(dir_ / "isdir.f64"));
}

TEST_F(FirmaTest, FileNameIsTheLastComponentAfterEitherSeparator) {
  FillStore({{"person.p12", "person.p12"}});
  fs::create_directories(dir_ / "in");
  // On this platform a backslash is an ordinary character of a file name.
  const struct {
    // The first name is a single file on disk, yet the container keeps only what follows the
    // backslash. A name that ends in a backslash leaves an empty field and is still signed.
    std::string onDisk, fileName;
  } cases[] = {
      {"sub\\factura.pdf", "factura.pdf"},
      {"factura año 2024.pdf", "factura a\xF1o 2024.pdf"},  // Windows-1252 in the container
      {"trailing\\", ""},
  };
  for (const auto& c : cases) {
    WriteFile(dir_ / "in" / c.onDisk, "x");
    const auto target = dir_ / "out.f64";
    ASSERT_EQ(Firma((dir_ / "in" / c.onDisk).string(), "00000000T", target.string()), kPersonLine)
        << c.onDisk;
    EXPECT_EQ(Container(target).fileName, c.fileName);
  }
}

TEST_F(FirmaTest, PasswordOfALockedFileComesFromAskpass) {
  FillStore({{"locked.p12", "locked.p12"}});
  WriteFile(dir_ / "doc.txt", "hola");
  const auto target = (dir_ / "out.f64").string();
  // With no askpass program the locked file cannot be opened and counts as absent, so the answer
  // is 03 and not a message about passwords.
  EXPECT_EQ(Firma((dir_ / "doc.txt").string(), "00000000T", target),
            "03 El certificado indicado no existe en el almacén de certificados.");
  ::setenv("KALDOVEN_ASKPASS", MakeAskpass("secreto\\n").c_str(), 1);
  // The script's printf turns the backslash and n into a real line end, which must not count as
  // part of the password.
  EXPECT_EQ(Firma((dir_ / "doc.txt").string(), "00000000T", target), kPersonLine);
  EXPECT_EQ(CmsVerify(Container(target), OpensslDigestText(dir_ / "doc.txt")).exitCode, 0);
  // The password is nowhere in what was written.
  EXPECT_EQ(ReadFile(target).find("secreto"), std::string::npos);
}

TEST_F(FirmaTest, LargeFileIsStreamedWhole) {
  FillStore({{"person.p12", "person.p12"}});
  // Several read pieces and a length that is no multiple of 3: the pieces' Base64 must join up.
  std::string bytes(700001, '\0');
  // The multiplier scatters the values: byte 0 is 0 and byte 1 is 187. The pattern repeats only
  // after 2097152 bytes, more than the file holds, so a lost, doubled or swapped piece cannot go
  // unnoticed.
  for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<char>((i * 2654435761u) >> 13);
  WriteFile(dir_ / "big.bin", bytes);
  ASSERT_EQ(Firma((dir_ / "big.bin").string(), "00000000T", (dir_ / "out.f64").string()), kPersonLine);
  const auto container = Container(dir_ / "out.f64");
  // The expected text is encoded in one go. 700001 leaves a remainder of 2 when divided by 3, so
  // it has 933336 characters with a single '=' at the very end; padding between pieces would break
  // the match.
  EXPECT_EQ(container.documentBase64, platform::text::Base64Encode(bytes));
  EXPECT_EQ(CmsVerify(container, OpensslDigestText(dir_ / "big.bin")).exitCode, 0);
}

TEST_F(FirmaTest, FileChangedWhileSigningWritesNoContainer) {
  // The password prompt comes between the digest and the container: the file grows meanwhile.
  FillStore({{"locked.p12", "locked.p12"}});
  WriteFile(dir_ / "doc.txt", "hola");
  const fs::path script = dir_ / "grow.sh";
  // The script appends to the document first and then gives the right password, so signing itself
  // can go on. The digest belongs to "hola" while the file now holds "holax", and a container made
  // from both would not verify.
  WriteFile(script, "#!/bin/sh\nprintf 'x' >> " + Quote((dir_ / "doc.txt").string()) + "\necho secreto\n");
  fs::permissions(script, fs::perms::owner_all);
  ::setenv("KALDOVEN_ASKPASS", script.c_str(), 1);
  const auto target = dir_ / "out" / "doc.f64";
  EXPECT_EQ(Firma((dir_ / "doc.txt").string(), "00000000T", target.string()),
            "01 No se ha podido leer el fichero a firmar.");
  EXPECT_FALSE(fs::exists(target));
}

TEST_F(FirmaTest, FileSignedOntoItselfBecomesItsContainer) {
  // The container replaces the file only once it is complete, so the second read still finds it.
  FillStore({{"person.p12", "person.p12"}});
  std::string bytes(300001, '\0');
  // 251 is prime, so the pattern does not line up with buffers whose size is a power of two:
  // losing 4096 bytes would shift it by 80.
  for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<char>(i % 251);
  const fs::path file = dir_ / "doc.bin";
  WriteFile(file, bytes);
  // Source and target are the same path, so opening the target for writing too early would empty
  // the document before its second read.
  ASSERT_EQ(Firma(file.string(), "00000000T", file.string()), kPersonLine);
  EXPECT_EQ(Container(file).documentBase64, platform::text::Base64Encode(bytes));
}

TEST_F(FirmaTest, OlderExportsWithTheLegacyCipherSign) {
  // RC2-40 for the certificate, 3DES for the key, with a password: what older systems export.
  fs::create_directories(store_);
  // The file goes straight into the store with the extension .pfx, so this test also covers a
  // store file that is not named .p12.
  const auto made =
      RunCommand("openssl pkcs12 -export -legacy -passout pass:secreto -in " +
                 Quote((PkiDir() / "entity.crt").string()) + " -inkey " +
                 Quote((PkiDir() / "entity.key").string()) + " -out " + Quote((store_ / "old.pfx").string()));
  // If the tool cannot make the file, that says nothing about FIRMA, so the test is skipped
  // instead of failed.
  if (made.exitCode != 0) GTEST_SKIP() << "no legacy provider for the openssl tool: " << made.output;
  ::setenv("KALDOVEN_ASKPASS", MakeAskpass("secreto\\n").c_str(), 1);
  WriteFile(dir_ / "doc.txt", "hola");
  const auto target = dir_ / "out.f64";
  ASSERT_EQ(Firma((dir_ / "doc.txt").string(), "X0000000X", target.string()), kEntityLine);
  const auto verified = CmsVerify(Container(target), OpensslDigestText(dir_ / "doc.txt"));
  EXPECT_EQ(verified.exitCode, 0) << verified.output;
}

TEST_F(FirmaTest, CommandPrintsTheResultLineAndExitsByItsCode) {
  FillStore({{"person.p12", "person.p12"}});
  WriteFile(dir_ / "doc.txt", "hola");
  const std::string kaldoven = Quote(KALDOVEN_COMMAND);
  const std::string args = " firma " + Quote((dir_ / "doc.txt").string());
  const std::string target = " " + Quote((dir_ / "out.f64").string());

  // The command runs as a process of its own, which checks the printed line and the exit status
  // together: 0 for a 00 line, 1 for any other result tried here, 2 when arguments are missing.
  auto r = RunCommand(kaldoven + args + " 00000000T" + target);
  EXPECT_EQ(r.exitCode, 0);
  EXPECT_EQ(r.output, std::string(kPersonLine) + "\n");
  r = RunCommand(kaldoven + args + " 0000000T" + target);
  EXPECT_EQ(r.exitCode, 1);
  EXPECT_EQ(r.output, "03 El certificado indicado no existe en el almacén de certificados.\n");
  EXPECT_EQ(RunCommand(kaldoven + args).exitCode, 2);

  r = RunCommand(kaldoven + " firma --help");
  EXPECT_EQ(r.exitCode, 0);
  EXPECT_NE(r.output.find("SHA-1"), std::string::npos);
  EXPECT_NE(r.output.find("\"05 No se ha podido realizar la firma.\""), std::string::npos);
  EXPECT_NE(r.output.find("KALDOVEN_ASKPASS"), std::string::npos);
}

// The container replaces the target only once complete, with the replaced file's permissions, and
// a link at the target is replaced, never written through.
TEST_F(FirmaTest, TheContainerReplacesTheTargetWholeAndNeverThroughALink) {
  FillStore({{"person.p12", "person.p12"}});
  // In Base64 this document takes 133336 characters, far above the file size limit set further
  // down, so that write is sure to fail midway.
  WriteFile(dir_ / "doc.txt", std::string(100000, 'x'));
  fs::create_directories(dir_ / "out");
  const fs::path target = dir_ / "out" / "doc.f64";
  WriteFile(target, "old container");
  // The mode is set explicitly so that the later check does not depend on the umask of the run.
  fs::permissions(target, fs::perms(0640));
  EXPECT_EQ(Firma((dir_ / "doc.txt").string(), "00000000T", target.string()), kPersonLine);
  EXPECT_EQ(Decode(Container(target).documentBase64), std::string(100000, 'x'));
  EXPECT_EQ(fs::status(target).permissions(), fs::perms(0640));

  WriteFile(dir_ / "victim", "not a container");
  fs::remove(target);
  // Writing through the link would overwrite "victim". Afterwards the target must be a regular
  // file and "victim" must still hold its text.
  fs::create_symlink(dir_ / "victim", target);
  EXPECT_EQ(Firma((dir_ / "doc.txt").string(), "00000000T", target.string()), kPersonLine);
  EXPECT_FALSE(fs::is_symlink(target));
  EXPECT_EQ(ReadFile(dir_ / "victim"), "not a container");

  // A full disk (files limited to a few KiB): the 04 line, the old container as it was.
  WriteFile(target, "old container");
  // An ignored signal stays ignored across exec, so passing the limit makes the write fail with an
  // error instead of killing the process, and the command can still print its line.
  const auto r = RunCommand("trap '' XFSZ; ulimit -f 8; exec " + Quote(KALDOVEN_COMMAND) + " firma " +
                            Quote((dir_ / "doc.txt").string()) + " 00000000T " + Quote(target.string()));
  EXPECT_EQ(r.output, "04 No se ha podido grabar el fichero de firma en la ruta indicada.\n");
  EXPECT_EQ(ReadFile(target), "old container");
  // A single entry, the old container, shows that the unfinished temporary file was removed.
  EXPECT_EQ(std::distance(fs::directory_iterator(dir_ / "out"), fs::directory_iterator()), 1);
}

// A name that cannot cross the UTF-16 interface unchanged is refused, never turned into another
// file's name, and nothing is written.
TEST_F(FirmaTest, NamesThatAreNotUtf8AreRefused) {
  FillStore({{"person.p12", "person.p12"}});
  WriteFile(dir_ / "doc.txt", "hola");
  // The byte 0xE9 before a dot is not valid UTF-8, but Linux accepts it in a file name. The file
  // really exists, so the 01 below comes from the name and not from a missing file.
  WriteFile(dir_ / "caf\xe9.txt", "hola");
  // Going through the command hands over the raw bytes as arguments; the fixture's Firma would
  // convert them to UTF-16 first.
  const auto firma = [&](const std::string& origen, const std::string& destino) {
    return RunCommand(Quote(KALDOVEN_COMMAND) + " firma " + Quote(origen) + " 00000000T " + Quote(destino))
        .output;
  };
  EXPECT_EQ(firma((dir_ / "caf\xe9.txt").string(), (dir_ / "out" / "a.f64").string()),
            "01 No se ha podido leer el fichero a firmar.\n");
  EXPECT_EQ(firma((dir_ / "doc.txt").string(), (dir_ / "out" / "caf\xe9.f64").string()),
            "04 No se ha podido grabar el fichero de firma en la ruta indicada.\n");
  // A low surrogate without its high half has no UTF-8 form, so this name can only be given by
  // calling the UTF-16 interface directly.
  const std::u16string lone(1, char16_t{0xDCE9});
  const std::u16string doc = platform::text::Utf8ToUtf16((dir_ / "doc.txt").string());
  const std::u16string out = platform::text::Utf8ToUtf16((dir_ / "out").string());
  EXPECT_EQ(platform::text::Utf16ToUtf8(kaldoven::Firma(doc, u"00000000T", out + u"/b" + lone + u".f64")),
            "04 No se ha podido grabar el fichero de firma en la ruta indicada.");
  // The length 5 keeps the leading zero character in the string. A path cut at that zero would
  // name doc.txt, which exists and would be signed in place of the file asked for.
  EXPECT_EQ(platform::text::Utf16ToUtf8(
                kaldoven::Firma(doc + std::u16string(u"\0.pdf", 5), u"00000000T", out + u"/c.f64")),
            "01 No se ha podido leer el fichero a firmar.");
  // None of the four refused calls may have created even the folder.
  EXPECT_FALSE(fs::exists(dir_ / "out"));
}

TEST_F(FirmaTest, CryptoPolicyWithoutSha1GivesMessage107AndWritesNothing) {
  FillStore({{"person.p12", "person.p12"}});
  WriteFile(dir_ / "doc.txt", "hola");
  // Only FIPS implementations allowed, and none is installed: SHA-1 cannot be fetched at all.
  WriteFile(dir_ / "policy.cnf",
            "openssl_conf = init\n[init]\nalg_section = algs\n[algs]\ndefault_properties = fips=yes\n");
  // OpenSSL reads its configuration once per process, so the policy is given to a separate command
  // and does not affect the tests that run in this one.
  const auto r = RunCommand("OPENSSL_CONF=" + Quote((dir_ / "policy.cnf").string()) + " " +
                            Quote(KALDOVEN_COMMAND) + " firma " + Quote((dir_ / "doc.txt").string()) +
                            " 00000000T " + Quote((dir_ / "out" / "doc.f64").string()));
  EXPECT_EQ(r.exitCode, 1);
  EXPECT_EQ(r.output, "05 No se ha podido realizar la firma.\n");
  EXPECT_FALSE(fs::exists(dir_ / "out"));
}

}  // namespace
