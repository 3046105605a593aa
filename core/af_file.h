// The file layer of the readers: maps the file, runs the reader of its
// format, unmaps the file and only then builds the framework, so the mapped
// bytes and the built lists are never resident together. Faults are returned;
// each program words them in its own format.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "af.h"

namespace vash {

enum class AfFormat : uint8_t {
  i23,  // "p af N", then "a b" attack lines
  apx,  // arg(NAME). and att(NAME,NAME). facts
  tgf,  // one argument name per line, "#", then "NAME NAME" attack lines
};

// The format named on a command line: "apx" and "tgf" name theirs, any other
// word i23.
AfFormat format_from_name(const std::string& name);

struct FileFault {
  enum Kind : uint8_t {
    none,    // the framework was read
    system,  // an operating-system call failed: `step` and `error` say which and why
    parse,   // the text breaks the format's grammar ("FILE:LINE: fault" in `message`), or
             // the file changed while it was read ("FILE: changed while being read")
  };
  Kind kind = none;       // what went wrong, if anything
  const char* step = "";  // system: "Error opening file for reading", "Error getting the file size",
                          // "Error mmapping the file" or "Error un-mmapping the file"
  int error = 0;          // system: the errno value
  std::string message;    // parse: the fault with file and line
};

// The identity of the file `path` names now (stat, following links); false
// when stat fails.
bool identity_of(const std::string& path, FileIdentity& out);

// The reading of read_af_file on bytes already in memory: "" or the parse
// fault "FILE:LINE: fault" (then `af` stays empty).
std::string parse_af_buffer(const char* data, size_t size, const std::string& file_name, AfFormat format, Af& af);

// Reads the file at `path` into `af` (which must be empty) with the grammar of
// `format`; a file whose first meaningful line is an i23 header is read as i23
// under every format. On a fault `af` is left empty. A folder fails at the
// mapping step with EISDIR, a FIFO or device with ENODEV; an empty file is a
// parse fault (no header). A file truncated, grown or rewritten while it is
// read gives the fault "PATH: changed while being read" (a truncation's
// SIGBUS is caught while the mapping is scanned). Mapped reads of several
// threads run one after another. `af.source` receives the identity of the
// file read (unchanged over the read), so a later reader of the same path can
// be held to the same bytes.
FileFault read_af_file(const std::string& path, AfFormat format, Af& af);

// Tests only: `hook` (nullptr for none) runs inside read_af_file after the
// file is mapped and before it is scanned, so a test can change the file
// exactly there.
void set_read_pause_for_tests(void (*hook)(const std::string& path));

}  // namespace vash
