/*
 * Builds the signer line from subject text in which each attribute is an "OID=value" piece ended
 * by CR LF.
 */
#include "signer.h"

namespace kaldoven {

std::string SubjectValue(std::string_view subject, std::string_view prefix) {
  const auto at = subject.find(prefix);
  if (at == std::string_view::npos) return {};
  const auto from = at + prefix.size();
  // The last attribute may lack a CR LF; its value then runs to the end of the text.
  const auto end = subject.find("\r\n", from);
  return std::string(
      subject.substr(from, end == std::string_view::npos ? std::string_view::npos : end - from));
}

std::string SignerLine(std::string_view subject) {
  const std::string cn = SubjectValue(subject, "2.5.4.3=");
  const std::string_view cnView(cn);
  const bool person = cnView.substr(0, 6) == "NOMBRE" && cnView.find(" - NIF ") != std::string_view::npos;
  const bool entity = cnView.substr(0, 7) == "ENTIDAD" && cnView.find(" - CIF ") != std::string_view::npos;
  // A common name already in the signer-line form is used as it stands.
  if (person || entity) return cn;

  const std::string sn = SubjectValue(subject, "2.5.4.4=");
  const std::string gn = SubjectValue(subject, "2.5.4.42=");
  const std::string rep = SubjectValue(subject, "1.3.6.1.4.1.18838.1.1=");
  const std::string ser = SubjectValue(subject, "2.5.4.5=");
  // The attribute read into `rep` decides the form: without it `ser` follows NIF; with it `ser`
  // follows CIF and `rep` follows NIF.
  if (rep.empty()) return "NOMBRE " + sn + " " + gn + " - NIF " + ser;
  return "ENTIDAD " + cn + " - CIF " + ser + " - NOMBRE " + sn + " " + gn + " - NIF " + rep;
}

}  // namespace kaldoven
