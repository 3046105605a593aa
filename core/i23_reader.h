// The i23 reader: "p af N" header (with "#" comment lines), then one attack
// "a b" per line. The parser works on a byte buffer and reports faults as text,
// so it can run in-process on arbitrary bytes; the file layer maps the file and
// reports operating-system failures.
#pragma once

#include <cstddef>
#include <string>

#include "af.h"

namespace vash {

// Parses `size` bytes at `data` (need not be NUL-terminated) into `af`, which
// must be empty. Returns "" on success, otherwise "<file_name>:<line>: <fault>";
// on failure `af` holds whatever was read so far and must be discarded.
// Cost: one pass, one memchr per line, one comparison per digit.
std::string parse_i23_buffer(const char* data, size_t size, const std::string& file_name, Af& af);

// Maps the file at `path` and parses it into `af`. On an operating-system
// failure writes the perror text on standard error; on a parse fault writes
// "vash-orvix: <file>:<line>: <fault>" on standard error. Returns false after
// either, and never leaves a partial framework in `af` (it is reset to empty).
bool read_i23_file(const std::string& path, Af& af);

}  // namespace vash
