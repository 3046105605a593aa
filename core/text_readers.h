// The readers of the named-argument formats. Arguments are numbered 1, 2, ...
// in the order the file declares them, and keep the file's names.
//
// Shared line rules (as in i23): a line ends at a line feed, one CR before it
// is dropped, the last line may lack its line feed, blanks are spaces and
// tabs, blank lines are skipped. A line that is not a comment holds only
// blanks and printable ASCII: its first other byte is the fault "unexpected
// byte 0xHH", found without reading the rest of the line. A name is a run of
// printable ASCII bytes without blanks, "[" or "]" (the bytes extensions are
// printed with); a second declaration of a name, an attack naming an
// undeclared argument, or any other line is a fault "FILE:LINE: what". A file
// that declares no argument (also an empty one) is a fault naming its last
// line (1 when empty), as the i23 file without a problem line is.
//
// apx: one fact per line, blanks allowed around every part:
//   arg(NAME).        declares an argument (names also exclude "(", ")" and ",")
//   att(NAME,NAME).   an attack between declared arguments
//   % ... or # ...    a comment line
// tgf: lines before the separator declare one argument each (its name, the
// only token; names also exclude ","); the separator is the line "#"; every
// later line is an attack "NAME NAME".
#pragma once

#include <cstddef>
#include <string>

#include "scanned_af.h"

namespace vash {

// Both return "" or "<file_name>:<line>: <fault>", like scan_i23.
std::string scan_apx(const char* data, size_t size, const std::string& file_name, ScannedAf& out);
std::string scan_tgf(const char* data, size_t size, const std::string& file_name, ScannedAf& out);

}  // namespace vash
