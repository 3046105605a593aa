// The framework readers of `norra`: the shared core's grammars (one i23 rule
// set for both programs, plus apx and tgf) into the core's `vash::Af`, and the
// reading of the -a text against the framework read. Every function returns
// "" or the diagnostic ("FILE:LINE: what", or "FILE: Should have been able to
// read the file: REASON"); the caller decides how the run ends.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "core/af.h"

// Parses i23, apx or tgf text into `af` (which is replaced). `file` names
// the source in messages.
std::string parse_i23(std::string_view bytes, std::string_view file, vash::Af& af);
std::string parse_apx(std::string_view bytes, std::string_view file, vash::Af& af);
std::string parse_tgf(std::string_view bytes, std::string_view file, vash::Af& af);

// Reads the file at `path` (unchanged) with the grammar the --fo word names
// ("apx", "tgf", anything else i23; a file that starts with an i23 header is
// read as i23 under every word) into `af`.
std::string read_framework(const std::string& path, const std::string& format, vash::Af& af);

// True when the --fo word makes -a a name rather than a number: the reader
// may still find an i23 header, and then find_argument wants a number.
bool format_has_names(const std::string& format);

// The argument the -a text names in `af`, as the front solver reads it: with
// a name table (apx, tgf) the name exactly as the file writes it, otherwise
// the 1-based number (optional "+", digits only). Sets `q` (0-based) and
// returns "", or returns the diagnostic; `file` names the framework in it.
std::string find_argument(const vash::Af& af, const std::string& text, const std::string& file, int32_t& q);
