/*
 * Reads the certificate switch and writes an extension in either form, keeping the order of `set`:
 * nothing here sorts, so ascending output needs ascending input.
 */
#include "certificate.h"

#include "int_option.h"

namespace vash {

std::string read_cert_flag(const Options& options, bool& cert) {
  int32_t value = 0;
  // On an error `cert` keeps the caller's value; an absent option sets it to false.
  if (std::string err = read_int_option(options, "-cert", value); !err.empty()) return err;
  cert = value != 0;
  return "";
}

std::string extension_text(const Af& af, const std::vector<int32_t>& set) {
  std::string text = "[";
  for (size_t k = 0; k < set.size(); ++k) {
    if (k > 0) text += ',';
    af.append_name(text, set[k]);
  }
  text += ']';
  return text;
}

std::string witness_text(const Af& af, const std::vector<int32_t>& set) {
  std::string text = "w";
  for (int32_t a : set) {
    text += ' ';
    af.append_name(text, a);
  }
  return text;
}

}  // namespace vash
