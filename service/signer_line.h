// How verifyd names the signer in a "00" answer: "NOMBRE " surnames, given name, " - NIF " and
// the serial number for a person; "ENTIDAD " name, " - CIF ", " - NOMBRE " and " - NIF " for an
// entity (marked by its representative's tax id). The service's own wording, in Windows-1252.
#pragma once

#include <openssl/x509.h>

#include <string>

namespace verifyd {

std::string SignerLine(const X509* certificate);

}  // namespace verifyd
