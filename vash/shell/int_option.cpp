/*
 * Looks an option up, converts its text with strtol or strtod, and hands a failure back as text
 * with the caller's variable untouched. An absent key counts as success, so the default is
 * whatever the caller stored beforehand. The flag reader builds on the integer reader and stores
 * its two flags only once both have converted.
 */
#include "int_option.h"

#include <cctype>
#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdlib>

#include "core/short_token.h"

namespace vash {

std::string read_int_option(const Options& options, const char* key, int32_t& out, bool* present) {
  const auto it = options.find(key);
  if (present != nullptr) *present = it != options.end();
  if (it == options.end()) return "";
  const char* text = it->second.c_str();
  char* end = nullptr;
  // strtol never clears errno, so a leftover ERANGE would reject a good value.
  errno = 0;
  const long value = std::strtol(text, &end, 10);
  if (end == text) return "stoi: invalid value '" + short_token(it->second) + "' for option " + key;
  // With a 64-bit long, 3000000000 converts without ERANGE and only the comparison stops it.
  if (errno == ERANGE || value < INT32_MIN || value > INT32_MAX)
    return "stoi: value '" + short_token(it->second) + "' out of range for option " + key;
  out = static_cast<int32_t>(value);
  return "";
}

std::string read_seconds_option(const Options& options, const char* key, double& out, bool* present) {
  const auto it = options.find(key);
  if (present != nullptr) *present = it != options.end();
  if (it == options.end()) return "";
  const char* text = it->second.c_str();
  // strtod also reads "inf", "nan" and hexadecimal; only a decimal numeral
  // (a digit, or a point and a digit, after blanks and a sign) is taken.
  const char* p = text;
  while (std::isspace(static_cast<unsigned char>(*p))) ++p;
  if (*p == '+' || *p == '-') ++p;
  const bool numeral = std::isdigit(static_cast<unsigned char>(p[0])) ||
                       (p[0] == '.' && std::isdigit(static_cast<unsigned char>(p[1])));
  // "0x10" passes the digit test on its leading 0, yet strtod would read it as 16.
  const bool hex = p[0] == '0' && (p[1] == 'x' || p[1] == 'X');
  if (!numeral || hex)
    return std::string("invalid value '") + it->second + "' for option " + key + ": expected a number of seconds";
  // Parsing restarts at `text`, not `p`, so the sign skipped above still counts: "-2" gives -2.0.
  const double value = std::strtod(text, nullptr);
  out = std::isnan(value) ? 0.0 : value;  // no NaN from a decimal numeral; kept safe all the same
  return "";
}

std::string read_answer_flags(const Options& options, AnswerFlags& flags) {
  int32_t sound = 0;
  int32_t explain = 0;
  if (std::string err = read_int_option(options, "-sound", sound); !err.empty()) return err;
  if (std::string err = read_int_option(options, "-explain", explain); !err.empty()) return err;
  flags.sound = sound != 0;
  flags.explain = explain != 0;
  return "";
}

}  // namespace vash
