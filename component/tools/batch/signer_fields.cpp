/*
 * Splits a successful result line into the signer's name and tax number and, for an entity, those
 * of its representative. SplitSignerLine strips the code, then tries the person form and the
 * entity form. Text that fits neither is kept whole as the signer.
 */
#include "batch/signer_fields.h"

#include <optional>

namespace kaldoven::tools::batch {
namespace {

// `text` split at the first `separator`: what stands before and after it.
std::optional<std::pair<std::string_view, std::string_view>> SplitAt(std::string_view text,
                                                                     std::string_view separator) {
  const size_t at = text.find(separator);
  if (at == std::string_view::npos) return std::nullopt;
  return std::pair{text.substr(0, at), text.substr(at + separator.size())};
}

std::optional<SignerFields> Person(std::string_view text) {
  if (!text.starts_with("NOMBRE ")) return std::nullopt;
  const auto nif = SplitAt(text.substr(7), " - NIF ");
  if (!nif) return std::nullopt;
  return SignerFields{std::string(nif->first), std::string(nif->second), {}, {}};
}

// "ENTIDAD X - CIF 1 - NOMBRE Y - NIF 2" gives X, 1, Y and 2. Missing later parts leave their
// fields empty; only a missing CIF rejects the form.
std::optional<SignerFields> Entity(std::string_view text) {
  if (!text.starts_with("ENTIDAD ")) return std::nullopt;
  const auto cif = SplitAt(text.substr(8), " - CIF ");
  if (!cif) return std::nullopt;
  const auto person = SplitAt(cif->second, " - NOMBRE ");
  if (!person) return SignerFields{std::string(cif->first), std::string(cif->second), {}, {}};
  const auto nif = SplitAt(person->second, " - NIF ");
  if (!nif)
    return SignerFields{std::string(cif->first), std::string(person->first), std::string(person->second), {}};
  return SignerFields{std::string(cif->first), std::string(person->first), std::string(nif->first),
                      std::string(nif->second)};
}

}  // namespace

SignerFields SplitSignerLine(std::string_view resultLine) {
  // Other codes carry a message instead of a signer, so their fields stay empty.
  if (!resultLine.starts_with("00")) return {};
  std::string_view text = resultLine.substr(2);
  if (text.starts_with(' ')) text.remove_prefix(1);
  if (auto person = Person(text)) return *person;
  if (auto entity = Entity(text)) return *entity;
  return SignerFields{std::string(text), {}, {}, {}};
}

}  // namespace kaldoven::tools::batch
