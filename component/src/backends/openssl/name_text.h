// Certificate names as text: the dotted-OID subject text the signer line is read from, the simple
// name text the subject search looks in, and the search's case folding.
#pragma once

#include <openssl/x509.h>

#include <functional>
#include <string>
#include <string_view>

namespace kaldoven::openssl {

// The subject as text, Windows-1252: one relative distinguished name per line (CR LF between
// lines), "OID=value", several values of one RDN joined by " + ". Values holding special
// characters are enclosed in double quotes with inner quotes doubled.
std::string SubjectText(const X509_NAME* name);

// The subject as simple name text: the attribute values alone, in encoded order, joined by ", "
// (values of one multi-valued RDN by " + "). Non-string values appear as '#' and their DER in hex.
std::u16string SimpleNameText(const X509_NAME* name);

// Whether `needle` occurs in `haystack`, folding the case of ASCII and Latin-1 letters.
bool ContainsIgnoringCase(std::u16string_view haystack, std::u16string_view needle);

// An attribute value of a name as UTF-8 text; a value that is no string is its DER in hex after '#'.
std::string NameEntryValueUtf8(const X509_NAME_ENTRY* entry);

// The name's attributes in order, each rendered by `render`: those of one relative distinguished
// name joined by " + ", one RDN from the next by `rdnSeparator`.
std::string JoinNameEntries(const X509_NAME* name, std::string_view rdnSeparator,
                            const std::function<std::string(const X509_NAME_ENTRY*)>& render);

}  // namespace kaldoven::openssl
