// File names for the documents a batch writes: the name a container carries, made safe to use
// inside the output folder, and the numbered forms that keep two documents of one name apart.
#pragma once

#include <string>
#include <string_view>

namespace kaldoven::tools::batch {

// The name to write `embedded` (UTF-8, as the container carries it) under, inside a folder: its
// final component ("\" and "/" both separate), control characters and the characters Windows
// refuses in names replaced by "_", at most 200 bytes of UTF-8 (the extension kept), never empty,
// "." or "..": those become "documento".
std::string SafeDocumentName(std::string_view embedded);

// The `number`th name for `name`, from 2 on: "factura.pdf" gives "factura (2).pdf". A name
// without an extension, or one whose only dot leads it, gets the number at its end.
std::string NumberedName(std::string_view name, int number);

}  // namespace kaldoven::tools::batch
