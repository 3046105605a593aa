#include "int_option.h"

#include <cerrno>
#include <climits>
#include <cstdlib>

#include "core/short_token.h"

namespace vash {

std::string read_int_option(const Options& options, const char* key, int32_t& out, bool* present) {
  const auto it = options.find(key);
  if (present != nullptr) *present = it != options.end();
  if (it == options.end()) return "";
  const char* text = it->second.c_str();
  char* end = nullptr;
  errno = 0;
  const long value = std::strtol(text, &end, 10);
  if (end == text) return "stoi: invalid value '" + short_token(it->second) + "' for option " + key;
  if (errno == ERANGE || value < INT32_MIN || value > INT32_MAX)
    return "stoi: value '" + short_token(it->second) + "' out of range for option " + key;
  out = static_cast<int32_t>(value);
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
