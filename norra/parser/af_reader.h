// The framework readers of `norra`. The parse functions are pure: they take
// the raw file bytes and return an error message ("FILE:LINE: what") or an
// empty string, so they can be driven in-process by tests and fuzzers.
// read_graph wraps them with the file read and the fatal stop.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "graph/graph.h"

// Largest argument count accepted: argument indices are stored as unsigned
// 32-bit values, so every argument must have an index below 2^32.
inline constexpr uint64_t kMaxArguments = 4294967295u;

// Parses i23 text (`p af N` header, then "a b" attack lines, "#" comments and
// empty lines) into `graph`. `file` names the source in messages.
std::string parse_i23(std::string_view bytes, std::string_view file, Graph& graph);

// Parses apx text: leading `arg(NAME).` lines declare the arguments in order
// (argument k is the k-th declaration), then `att(NAME,NAME).` lines, empty
// lines and "#" comments. Blanks may surround every part.
std::string parse_apx(std::string_view bytes, std::string_view file, Graph& graph);

// Reads the file at `path` (unchanged) whole and parses it with the i23 rules
// when `i23` is true, else the apx rules. Any failure is a fatal stop.
Graph read_graph(const std::string& path, bool i23);

// Reads the whole file into `out`; on failure returns the system's reason.
std::string read_file(const std::string& path, std::string& out);
