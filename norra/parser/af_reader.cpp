/*
 * Fills a framework from memory or from a file through the core's parser, then turns the -a text
 * into a 0-based argument index. Reading has to come first, because find_argument chooses between
 * name and number by whether the framework has a name table, not by the format word.
 */
#include "parser/af_reader.h"

#include <algorithm>
#include <cstring>
#include <optional>
#include <utility>

#include "core/af_file.h"
#include "core/short_token.h"
#include "parser/text.h"

namespace {

// One grammar dispatch for every entry: the core's, which also reads a file
// that starts with an i23 header as i23 under any format.
std::string parse_as(vash::AfFormat format, std::string_view bytes, std::string_view file, vash::Af& af) {
  af = vash::Af();
  return vash::parse_af_buffer(bytes.data(), bytes.size(), std::string(file), format, af);
}

}  // namespace

std::string parse_i23(std::string_view bytes, std::string_view file, vash::Af& af) {
  return parse_as(vash::AfFormat::i23, bytes, file, af);
}

std::string parse_apx(std::string_view bytes, std::string_view file, vash::Af& af) {
  return parse_as(vash::AfFormat::apx, bytes, file, af);
}

std::string parse_tgf(std::string_view bytes, std::string_view file, vash::Af& af) {
  return parse_as(vash::AfFormat::tgf, bytes, file, af);
}

std::string read_framework(const std::string& path, const std::string& format, vash::Af& af) {
  af = vash::Af();
  vash::FileFault fault = vash::read_af_file(path, vash::format_from_name(format), af);
  // A system fault carries only an errno value, so the path and the reason are put together here;
  // a parse fault already has its whole message.
  if (fault.kind == vash::FileFault::system)
    return path + ": Should have been able to read the file: " + std::strerror(fault.error);
  if (fault.kind == vash::FileFault::parse) return std::move(fault.message);
  return {};
}

bool format_has_names(const std::string& format) { return vash::format_from_name(format) != vash::AfFormat::i23; }

std::string find_argument(const vash::Af& af, const std::string& text, const std::string& file, int32_t& q) {
  if (!af.names.empty()) {
    // Linear in N; done once per run, next to reading the file.
    const auto it = std::find(af.names.begin(), af.names.end(), text);
    if (it == af.names.end()) return "-a '" + vash::short_token(text) + "' names no argument of " + file;
    q = static_cast<int32_t>(it - af.names.begin());
    return {};
  }
  // With the full 64-bit limit, a number that is merely too large for the framework gets past this
  // and earns the range message below.
  const std::optional<uint64_t> number = parse_unsigned(text, UINT64_MAX);
  if (!number) return "-a '" + vash::short_token(text) + "' is not an unsigned decimal argument number";
  // Zero must be refused before the subtraction, which would wrap it. With 5 arguments, 1 to 5
  // pass and become 0 to 4.
  if (*number == 0 || *number > static_cast<uint64_t>(af.num_arguments)) {
    return "index out of range: argument " + std::to_string(*number) + " is not in 1.." +
           std::to_string(af.num_arguments);
  }
  q = static_cast<int32_t>(*number - 1);
  return {};
}
