#include "messages.h"

#include <array>
#include <utility>

namespace kaldoven {
namespace {

constexpr std::array<std::pair<int, std::string_view>, 16> kMessages{{
    {103, "01 No se ha podido leer el fichero a firmar."},
    {104, "02 No se tiene acceso al almacén de certificados."},
    {105, "03 El certificado indicado no existe en el almacén de certificados."},
    {106, "04 No se ha podido grabar el fichero de firma en la ruta indicada."},
    {107, "05 No se ha podido realizar la firma."},
    {108, "11 Formato incorrecto del fichero con firma a verificar."},
    {109, "12 Firma no válida para la factura telemática incorporada."},
    {110, "13 Firma errónea, debido a que el certificado está caducado."},
    {111, "14 Firma errónea, debido a que el certificado está revocado."},
    {112, "15 Firma errónea, debido a que el certificado firmante no es válido."},
    {113, "16 Firma errónea con formato inválido."},
    {114, "17 No se ha podido establecer conexión https con el servidor de la QORA para verificar la firma."},
    {115, "18 Error desconocido en la verificación de firma."},
    {116, "19 No se ha podido leer el fichero firmado."},
    {117, "20 No se ha podido grabar la factura en la ruta indicada."},
    {118, "99 Error técnico."},
}};

}  // namespace

std::string_view MessageText(int id) {
  for (const auto& [key, text] : kMessages) {
    if (key == id) return text;
  }
  return {};
}

const char* MessageError::what() const noexcept {
  const auto text = MessageText(id_);
  return text.empty() ? "unknown message" : text.data();
}

}  // namespace kaldoven
