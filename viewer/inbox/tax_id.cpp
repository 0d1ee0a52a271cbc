/*
 * Brings a Spanish tax id to one form, finds out its kind and checks its control character.
 * CheckTaxId normalises the text, chooses the kind by the first character and the digits, and
 * compares the ninth character with what NifLetter or CifControlDigit computes. An id that fits no
 * form stays Unknown with an empty expectedControl, for which ControlMessage returns nothing.
 */
#include "inbox/tax_id.h"

namespace sorvani::inbox {
namespace {

const QString kNifLetters = QStringLiteral("TRWAGMYFPDXBNJZSQVHLCKE");
// The CIF's control letter for each control digit.
const QString kCifLetters = QStringLiteral("JABCDEFGHI");

// Accepts ASCII digits only, since CifControlDigit subtracts u'0' from the code unit. Empty text
// is refused.
bool AllDigits(QStringView text) {
  for (QChar c : text) {
    if (c < u'0' || c > u'9') return false;
  }
  return !text.isEmpty();
}

QChar NifLetter(QStringView digits) {
  // The remainder indexes the 23 letters: 12345678 % 23 is 14, which gives Z.
  return kNifLetters[static_cast<int>(digits.toULongLong() % 23)];
}

// The standard CIF sum: digits in even places (2nd, 4th, 6th) as they are, those in odd places
// doubled with the digits of the product added.
int CifControlDigit(QStringView digits) {
  int sum = 0;
  for (int i = 0; i < 7; ++i) {
    const int d = digits[i].unicode() - u'0';
    if (i % 2 == 1) {
      sum += d;
    } else {
      sum += (2 * d) / 10 + (2 * d) % 10;
    }
  }
  // For 1234567 the odd places give 2 + 6 + 1 + 5 and the even ones 2 + 4 + 6, in all 26, so the
  // digit is 4. The outer % 10 turns the 10 of a sum ending in 0 into 0.
  return (10 - sum % 10) % 10;
}

}  // namespace

QString NormalizeTaxId(const QString& text) {
  QString id;
  id.reserve(text.size());
  for (QChar c : text) {
    if (c.isSpace() || c == u'-' || c == u'.') continue;
    id += c.toUpper();
  }
  // The intra-community form: "ES" before an id of nine characters.
  if (id.size() == 11 && id.startsWith(QLatin1String("ES"))) id.remove(0, 2);
  return id;
}

TaxIdCheck CheckTaxId(const QString& text) {
  TaxIdCheck check;
  check.normalized = NormalizeTaxId(text);
  const QString& id = check.normalized;
  if (id.size() != 9) return check;
  const QChar first = id[0];
  const QChar last = id[8];
  const QStringView middle = QStringView(id).mid(1, 7);

  if (AllDigits(QStringView(id).left(8))) {
    check.kind = TaxIdKind::Nif;
    const QChar expected = NifLetter(QStringView(id).left(8));
    check.valid = last == expected;
    if (!check.valid) check.expectedControl = expected;
    return check;
  }
  if (!AllDigits(middle)) return check;

  if (first == u'X' || first == u'Y' || first == u'Z') {
    check.kind = TaxIdKind::Nie;
    // X, Y and Z count as a leading 0, 1 and 2: Y1234567 is computed as 11234567, whose remainder
    // 10 gives X.
    const QString number = QString::number(first.unicode() - u'X') + middle.toString();
    const QChar expected = NifLetter(number);
    check.valid = last == expected;
    if (!check.valid) check.expectedControl = expected;
    return check;
  }
  if (first == u'K' || first == u'L' || first == u'M') {
    // Persons without a DNI: the 7 digits take the NIF's letter.
    check.kind = TaxIdKind::Nif;
    const QChar expected = NifLetter(middle);
    check.valid = last == expected;
    if (!check.valid) check.expectedControl = expected;
    return check;
  }
  static const QString kDigitOnly = QStringLiteral("ABEH");
  static const QString kLetterOnly = QStringLiteral("NPQRSW");
  static const QString kEither = QStringLiteral("CDFGJUV");
  const bool digitOnly = kDigitOnly.contains(first);
  const bool letterOnly = kLetterOnly.contains(first);
  if (!digitOnly && !letterOnly && !kEither.contains(first)) return check;

  check.kind = TaxIdKind::Cif;
  const int digit = CifControlDigit(middle);
  const QChar expectedDigit = QChar(u'0' + digit);
  const QChar expectedLetter = kCifLetters[digit];
  // The first letter decides which form is accepted. For the digits 1234567, B needs 4, P needs D,
  // and C takes either, so a wrong C id reports "4 o D".
  check.valid = (!letterOnly && last == expectedDigit) || (!digitOnly && last == expectedLetter);
  if (!check.valid) {
    check.expectedControl = digitOnly    ? QString(expectedDigit)
                            : letterOnly ? QString(expectedLetter)
                                         : QString(expectedDigit) + QStringLiteral(" o ") + expectedLetter;
  }
  return check;
}

QString ControlMessage(const TaxIdCheck& check) {
  // An unrecognised id is not valid either; only its empty expectedControl tells it from a wrong
  // control character.
  if (check.valid || check.expectedControl.isEmpty()) return {};
  const bool letter = check.expectedControl.size() == 1 && check.expectedControl[0].isLetter();
  const bool either = check.expectedControl.size() > 1;
  const QString what = either   ? QStringLiteral("carácter de control incorrecto")
                       : letter ? QStringLiteral("letra de control incorrecta")
                                : QStringLiteral("dígito de control incorrecto");
  return what + QStringLiteral(": debería ser ") + check.expectedControl;
}

}  // namespace sorvani::inbox
