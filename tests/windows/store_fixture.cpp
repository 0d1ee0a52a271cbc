// Puts the test PKI into a Wine prefix's certificate stores (a test fixture, not product code):
//
//   store_fixture import-pfx FILE.p12   the certificates of FILE (empty password) and their keys into
//                                       the current user's "MY" store
//   store_fixture add-root FILE.der     a CA certificate into the "Root" store
//
// Two things of Wine 8 are worked around here. PFXImportCertStore records the key as a signature
// key, which CryptSignMessage then cannot find (NTE_BAD_KEYSET): the key was imported as an exchange
// key, so the provider information says AT_KEYEXCHANGE. And a certificate taken from the imported
// store carries this process's key handle, which another process cannot use (error 0x57): what goes
// into "MY" is a fresh copy of the certificate with the key provider information alone.
#include <windows.h>
// needs the types of windows.h
#include <wincrypt.h>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <string_view>
#include <vector>

namespace {

bool ReadFile(const wchar_t* path, std::vector<BYTE>& bytes) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  return true;
}

int Fail(const char* what) {
  std::fprintf(stderr, "store_fixture: %s failed (error 0x%08lX)\n", what, GetLastError());
  return 1;
}

int ImportPfx(const wchar_t* path) {
  std::vector<BYTE> bytes;
  if (!ReadFile(path, bytes)) return Fail("reading the PKCS#12 file");
  CRYPT_DATA_BLOB blob{static_cast<DWORD>(bytes.size()), bytes.data()};
  HCERTSTORE imported = PFXImportCertStore(&blob, L"", CRYPT_USER_KEYSET);
  if (!imported) return Fail("PFXImportCertStore");
  HCERTSTORE my = CertOpenStore(CERT_STORE_PROV_SYSTEM_W, 0, 0, CERT_SYSTEM_STORE_CURRENT_USER, L"MY");
  if (!my) return Fail("opening MY");

  int added = 0;
  PCCERT_CONTEXT cert = nullptr;
  while ((cert = CertEnumCertificatesInStore(imported, cert)) != nullptr) {
    DWORD size = 0;
    if (!CertGetCertificateContextProperty(cert, CERT_KEY_PROV_INFO_PROP_ID, nullptr, &size)) continue;
    std::vector<BYTE> buffer(size);
    if (!CertGetCertificateContextProperty(cert, CERT_KEY_PROV_INFO_PROP_ID, buffer.data(), &size)) continue;
    auto* info = reinterpret_cast<CRYPT_KEY_PROV_INFO*>(buffer.data());
    info->dwKeySpec = AT_KEYEXCHANGE;

    PCCERT_CONTEXT copy =
        CertCreateCertificateContext(cert->dwCertEncodingType, cert->pbCertEncoded, cert->cbCertEncoded);
    if (!copy) return Fail("copying the certificate");
    const bool ok = CertSetCertificateContextProperty(copy, CERT_KEY_PROV_INFO_PROP_ID, 0, info) &&
                    CertAddCertificateContextToStore(my, copy, CERT_STORE_ADD_REPLACE_EXISTING, nullptr);
    CertFreeCertificateContext(copy);
    if (!ok) return Fail("adding the certificate to MY");
    ++added;
  }
  CertCloseStore(my, 0);
  CertCloseStore(imported, 0);
  if (added == 0) {
    std::fprintf(stderr, "store_fixture: no certificate with a key in the PKCS#12 file\n");
    return 1;
  }
  return 0;
}

int AddRoot(const wchar_t* path) {
  std::vector<BYTE> bytes;
  if (!ReadFile(path, bytes)) return Fail("reading the certificate");
  if (!CertAddEncodedCertificateToSystemStoreW(L"Root", bytes.data(), static_cast<DWORD>(bytes.size())))
    return Fail("adding the certificate to Root");
  return 0;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  if (argc == 3 && std::wstring_view(argv[1]) == L"import-pfx") return ImportPfx(argv[2]);
  if (argc == 3 && std::wstring_view(argv[1]) == L"add-root") return AddRoot(argv[2]);
  std::fputs("usage: store_fixture import-pfx FILE.p12 | add-root FILE.der\n", stderr);
  return 2;
}
