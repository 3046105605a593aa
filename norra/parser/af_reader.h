// The framework readers of `norra`: the shared core's grammars (one i23 rule
// set for both programs, plus apx and tgf), building the `Graph`. Every
// function returns "" or the diagnostic ("FILE:LINE: what", or "FILE: Should
// have been able to read the file: REASON"); the caller decides how the run ends.
#pragma once

#include <string>
#include <string_view>

#include "graph/graph.h"

// Parses i23, apx or tgf text into `graph` (which is replaced). `file` names
// the source in messages.
std::string parse_i23(std::string_view bytes, std::string_view file, Graph& graph);
std::string parse_apx(std::string_view bytes, std::string_view file, Graph& graph);
std::string parse_tgf(std::string_view bytes, std::string_view file, Graph& graph);

// Reads the file at `path` (unchanged) with the grammar the --fo word names
// ("apx", "tgf", anything else i23; a file that starts with an i23 header is
// read as i23 under every word) into `graph`.
std::string read_graph(const std::string& path, const std::string& format, Graph& graph);
