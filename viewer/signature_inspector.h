// What the worker process learns of a container's signature without asking the service: whether
// the detached signature matches the document (the uppercase SHA-1 hex text of its bytes, checked
// with the certificate the signature carries, no chain and no dates) and that certificate's
// particulars. Runs on hostile input, so only in the worker, never in the viewer's own process.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace sorvani {

struct InspectedCertificate {
  std::string subject;    // UTF-8, "TYPE=value" in encoded order, joined by ", "
  std::string issuer;     // the same form
  std::string serial;     // upper-case hex
  std::string notBefore;  // ISO 8601 UTC, "2026-01-31T09:30:00Z"
  std::string notAfter;
  std::string keyUsage;  // the usages' Spanish names joined by ", "; empty when the certificate names none
  std::string sha256;    // of the DER certificate: upper-case hex pairs joined by ':'
};

struct InspectedSignature {
  enum class Integrity { Matches, Mismatch, Unreadable } integrity = Integrity::Unreadable;
  std::optional<InspectedCertificate> certificate;  // the signer's, when the signature carries it
};

// A signature larger than this is refused as unreadable: one signer and its certificate take a few
// KiB.
inline constexpr size_t kMaxSignatureBytes = 256 * 1024;

// `document` is the document's Base64 as the container holds it; it is decoded and digested in
// pieces, so a large document is never held twice.
InspectedSignature InspectSignature(std::string_view documentBase64, std::string_view signatureBase64);

// Reads the container with the component's reader and inspects its signature; std::nullopt with
// `error` set when the container cannot be read.
std::optional<InspectedSignature> InspectContainerFile(const std::filesystem::path& container,
                                                       std::string& error);

// The worker's answer: one "key=value" line per field (LF), UTF-8, control characters in values
// replaced by spaces. Keys: integrity (matches | mismatch | unreadable), then, with a certificate,
// subject, issuer, serial, notBefore, notAfter, keyUsage, sha256.
std::string InspectionLines(const InspectedSignature& inspection);

}  // namespace sorvani
