// Any bytes as a container's signature: the worker's inspection never fails, and its answer is one
// integrity line and, with a certificate, one line per field, whatever the certificate holds.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "platform/text/codecs.h"
#include "signature_inspector.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // The seeds are signed over this document.
  static const std::string document = platform::text::Base64Encode(std::string_view("documento"));
  const auto inspection = sorvani::InspectSignature(document, platform::text::Base64Encode(data, size));
  const std::string lines = sorvani::InspectionLines(inspection);
  size_t count = 0;
  for (char c : lines) count += c == '\n';
  if (count != (inspection.certificate ? 8u : 1u)) std::abort();
  if (inspection.integrity != sorvani::InspectedSignature::Integrity::Unreadable && !inspection.certificate)
    std::abort();
  return 0;
}
