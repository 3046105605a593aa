// The i23 grammar, read the same way by both programs.
//
//  * A line ends at a line feed; one carriage return before it is dropped; the
//    last line may lack its line feed.
//  * Blanks are spaces and tabs. Lines that are empty or blank, and lines whose
//    first non-blank byte is "#", are skipped anywhere, also before the header.
//  * The first other line is the header "p af N": the tokens "p", "af" and a
//    count, separated by blanks, blanks allowed around them, nothing else. N is
//    a decimal numeral (digits only, leading zeros allowed) of at most
//    2147483647.
//  * Every later line is an attack "a b": two decimal numerals in 1..N,
//    separated by blanks, blanks allowed around them, nothing else.
//  * Anything else is a fault: a sign, a third number, trailing text, a second
//    header, an attack before the header, a file without header, any other
//    byte (a byte-order mark, a control character, a non-ASCII byte).
// A fault is reported once, as "FILE:LINE: what", for the first bad line. A
// bad byte ends the scan where it stands: the rest of its line is not read.
#pragma once

#include <cstddef>
#include <string>

#include "af.h"
#include "scanned_af.h"

namespace vash {

// Reads `size` bytes at `data` (need not be NUL-terminated) into `out`, which
// must be empty. Returns "" on success, otherwise "<file_name>:<line>: <fault>";
// `out` must then be discarded. Before anything is allocated for the declared
// count, the count is checked against the memory the process may hold.
// Cost: one pass; the common line "digits space digits LF" takes no search.
std::string scan_i23(const char* data, size_t size, const std::string& file_name, ScannedAf& out);

// scan_i23, then the framework built from it into `af` (which must be empty).
std::string parse_i23_buffer(const char* data, size_t size, const std::string& file_name, Af& af);

// True when the first line that is neither blank nor a comment starts with the
// tokens "p" and "af" (blanks around them): such a file is read as i23
// whatever format was named. A first line "p" alone, or "p xx 3", is not.
bool starts_with_i23_header(const char* data, size_t size);

}  // namespace vash
