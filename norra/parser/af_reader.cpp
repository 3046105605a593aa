#include "parser/af_reader.h"

#include <cstring>
#include <utility>

#include "core/af_file.h"
#include "core/i23_reader.h"
#include "core/text_readers.h"

namespace {

using Scan = std::string (*)(const char*, size_t, const std::string&, vash::ScannedAf&);

std::string parse_with(Scan scan, std::string_view bytes, std::string_view file, Graph& graph) {
  vash::ScannedAf scanned;
  std::string error = scan(bytes.data(), bytes.size(), std::string(file), scanned);
  if (error.empty()) graph = Graph(vash::build_af(std::move(scanned)));
  return error;
}

}  // namespace

std::string parse_i23(std::string_view bytes, std::string_view file, Graph& graph) {
  return parse_with(vash::scan_i23, bytes, file, graph);
}

std::string parse_apx(std::string_view bytes, std::string_view file, Graph& graph) {
  if (vash::starts_with_i23_header(bytes.data(), bytes.size())) return parse_i23(bytes, file, graph);
  return parse_with(vash::scan_apx, bytes, file, graph);
}

std::string parse_tgf(std::string_view bytes, std::string_view file, Graph& graph) {
  if (vash::starts_with_i23_header(bytes.data(), bytes.size())) return parse_i23(bytes, file, graph);
  return parse_with(vash::scan_tgf, bytes, file, graph);
}

std::string read_graph(const std::string& path, const std::string& format, Graph& graph) {
  vash::Af af;
  vash::FileFault fault = vash::read_af_file(path, vash::format_from_name(format), af);
  if (fault.kind == vash::FileFault::system)
    return path + ": Should have been able to read the file: " + std::strerror(fault.error);
  if (fault.kind == vash::FileFault::parse) return std::move(fault.message);
  graph = Graph(std::move(af));
  return {};
}
