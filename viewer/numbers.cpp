/*
 * Reads a number from the front of a text by copying its accepted characters into a plain buffer
 * and converting that buffer once, so text after the number never reaches the conversion.
 */
#include "numbers.h"

#include <charconv>
#include <string>

namespace sorvani {

double LeadingNumber(const QString& text) {
  const std::string s = text.toStdString();
  size_t i = 0;
  while (i < s.size() && (s[i] == ' ' || s[i] == '\t')) ++i;
  std::string num;
  if (i < s.size() && (s[i] == '+' || s[i] == '-')) num += s[i++];
  bool digits = false;
  bool point = false;
  for (; i < s.size(); ++i) {
    const char c = s[i];
    if (c >= '0' && c <= '9') {
      digits = true;
      num += c;
    } else if (c == '.' && !point) {
      point = true;
      num += c;
    } else {
      break;
    }
  }
  if (!digits) return 0;
  // An exponent counts only when digits follow it.
  if (i < s.size() && (s[i] == 'e' || s[i] == 'E')) {
    size_t j = i + 1;
    std::string exp = "e";
    if (j < s.size() && (s[j] == '+' || s[j] == '-')) exp += s[j++];
    const size_t first = j;
    while (j < s.size() && s[j] >= '0' && s[j] <= '9') exp += s[j++];
    // For "3e+x" no digit follows the sign, so the whole "e+" is dropped and 3 remains.
    if (j > first) num += exp;
  }
  // from_chars ignores the locale: the decimal point is always '.'.
  if (num.front() == '+') num.erase(0, 1);
  // Stays 0 when from_chars finds the number out of range, as with "1e999".
  double value = 0;
  std::from_chars(num.data(), num.data() + num.size(), value);
  return value;
}

}  // namespace sorvani
