// Who signed: the subject of a certificate rendered as dotted-OID text, and the one-line signer
// description built from it ("NOMBRE ..." for a person, "ENTIDAD ..." for an entity).
#pragma once

#include <openssl/x509.h>

#include <functional>
#include <string>
#include <string_view>

namespace kaldoven {

// The subject as text, Windows-1252: one relative distinguished name per line (CR LF between
// lines), "OID=value", several values of one RDN joined by " + ". Values holding special
// characters are enclosed in double quotes with inner quotes doubled.
std::string SubjectText(const X509_NAME* name);

// An attribute value of a name as UTF-8 text; a value that is no string is its DER in hex after '#'.
std::string NameEntryValueUtf8(const X509_NAME_ENTRY* entry);

// The name's attributes in order, each rendered by `render`: those of one relative distinguished
// name joined by " + ", one RDN from the next by `rdnSeparator`.
std::string JoinNameEntries(const X509_NAME* name, std::string_view rdnSeparator,
                            const std::function<std::string(const X509_NAME_ENTRY*)>& render);

// The value after the first occurrence of `prefix` (e.g. "2.5.4.3="), up to the next CR LF.
std::string SubjectValue(std::string_view subject, std::string_view prefix);

// The signer line (Windows-1252). Never fails: missing attributes give empty pieces.
std::string SignerLine(const X509* certificate);

}  // namespace kaldoven
