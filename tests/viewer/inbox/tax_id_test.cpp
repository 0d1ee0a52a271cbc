/*
 * Checks Spanish tax ids and compares a container's signer with the register entry chosen for it.
 * A raw id goes through CheckTaxId, which gives its kind, whether the control character is right
 * and which one was expected; ControlMessage turns that result into the text for the user. Case,
 * separators and the country prefix make no difference, neither there nor in the supplier cases,
 * where entry numbers are written loosely. Both tests run from tables and need neither a window
 * nor a service.
 */
#include "inbox/tax_id.h"

#include <gtest/gtest.h>

#include "inbox/matching.h"

namespace sorvani::inbox {
namespace {

// Known-good ids are built from the algorithms (NIF: number mod 23 into the letter table; CIF:
// the standard sum), the wrong ones by changing their control character.
TEST(TaxId, ClassifiesValidatesAndNamesTheExpectedControl) {
  // 12345678 mod 23 is 14, the letter Z. For A58818501 the second, fourth and sixth digits add 8 +
  // 1 + 5 = 14 and the others, doubled and their digits summed, 1 + 7 + 7 + 0 = 15; the sum 29
  // leaves control 1. Some companies take a digit, some a letter and some either, hence "3 o C".
  const struct {
    const char* text;
    TaxIdKind kind;
    bool valid;
    const char* expected;
    const char* message;
  } cases[] = {
      {"12345678Z", TaxIdKind::Nif, true, "", ""},
      {"12345678a", TaxIdKind::Nif, false, "Z", "letra de control incorrecta: debería ser Z"},
      {"00000000T", TaxIdKind::Nif, true, "", ""},  // the demo's person
      {"K1234567L", TaxIdKind::Nif, true, "", ""},
      {"X1234567L", TaxIdKind::Nie, true, "", ""},
      {"Y1234567X", TaxIdKind::Nie, true, "", ""},
      {"Z1234567R", TaxIdKind::Nie, true, "", ""},
      {"X0000000X", TaxIdKind::Nie, false, "T", "letra de control incorrecta: debería ser T"},  // demo's ACME
      {"B00000000", TaxIdKind::Cif, true, "", ""},  // demo entries
      {"A00000000", TaxIdKind::Cif, true, "", ""},
      {"A58818501", TaxIdKind::Cif, true, "", ""},
      {"A58818502", TaxIdKind::Cif, false, "1", "dígito de control incorrecto: debería ser 1"},
      {"B0000000J", TaxIdKind::Cif, false, "0", "dígito de control incorrecto: debería ser 0"},
      {"Q2826000H", TaxIdKind::Cif, true, "", ""},
      {"Q28260008", TaxIdKind::Cif, false, "H", "letra de control incorrecta: debería ser H"},
      {"G23456783", TaxIdKind::Cif, true, "", ""},
      {"G2345678C", TaxIdKind::Cif, true, "", ""},
      {"G23456784", TaxIdKind::Cif, false, "3 o C", "carácter de control incorrecto: debería ser 3 o C"},
      {"es b-0000000.0", TaxIdKind::Cif, true, "", ""},
      {" ES 12345678-z ", TaxIdKind::Nif, true, "", ""},
      {"", TaxIdKind::Unknown, false, "", ""},
      {"1234567Z", TaxIdKind::Unknown, false, "", ""},
      {"I1234567A", TaxIdKind::Unknown, false, "", ""},
      {"B12345A78", TaxIdKind::Unknown, false, "", ""},
      {"ES123", TaxIdKind::Unknown, false, "", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    const TaxIdCheck check = CheckTaxId(QString::fromUtf8(c.text));
    EXPECT_EQ(check.kind, c.kind);
    EXPECT_EQ(check.valid, c.valid);
    // An id of unknown kind has no expected control, and so no message.
    EXPECT_EQ(check.expectedControl.toStdString(), c.expected);
    EXPECT_EQ(ControlMessage(check).toStdString(), c.message);
  }
  EXPECT_EQ(NormalizeTaxId(QStringLiteral(" es-b 0000000.0")), QStringLiteral("B00000000"));
}

TEST(SupplierCheck, ComparesSignerThenRepresentativeWithTheEntry) {
  // The signer is tried first, so the representative decides only when the signer's own id
  // differs. Two empty ids are no match: an entry without a number must not pass for its signer.
  const struct {
    const char* taxId;
    const char* representative;
    const char* entryNif;
    SupplierCheck expected;
  } cases[] = {
      {"B00000000", "00000000T", "b-00000000", SupplierCheck::Match},
      {"B00000000", "00000000T", "ES00000000T", SupplierCheck::MatchedByRepresentative},
      {"00000000T", "", "00000000T", SupplierCheck::Match},
      {"B00000000", "00000000T", "A00000000", SupplierCheck::Mismatch},
      {"00000000T", "", "", SupplierCheck::Mismatch},  // no entry chosen
      {"", "", "", SupplierCheck::Mismatch},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.taxId) + "/" + c.representative + "/" + c.entryNif);
    InboxItem item;
    item.taxId = QString::fromUtf8(c.taxId);
    item.representativeTaxId = QString::fromUtf8(c.representative);
    item.registerNif = QString::fromUtf8(c.entryNif);
    EXPECT_EQ(CheckSupplier(item), c.expected);
  }
}

}  // namespace
}  // namespace sorvani::inbox
