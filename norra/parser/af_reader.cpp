#include "parser/af_reader.h"

#include <cstring>
#include <utility>

#include "core/af_file.h"

namespace {

// One grammar dispatch for every entry: the core's, which also reads a file
// that starts with an i23 header as i23 under any format.
std::string parse_as(vash::AfFormat format, std::string_view bytes, std::string_view file, Graph& graph) {
  vash::Af af;
  std::string error = vash::parse_af_buffer(bytes.data(), bytes.size(), std::string(file), format, af);
  if (error.empty()) graph = Graph(std::move(af));
  return error;
}

}  // namespace

std::string parse_i23(std::string_view bytes, std::string_view file, Graph& graph) {
  return parse_as(vash::AfFormat::i23, bytes, file, graph);
}

std::string parse_apx(std::string_view bytes, std::string_view file, Graph& graph) {
  return parse_as(vash::AfFormat::apx, bytes, file, graph);
}

std::string parse_tgf(std::string_view bytes, std::string_view file, Graph& graph) {
  return parse_as(vash::AfFormat::tgf, bytes, file, graph);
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
