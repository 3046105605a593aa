// Both readers keep a map from name to index while they read; its keys are
// views into the file, which outlives the scan. Cost: one hash lookup per
// name written in the file.
#include "text_readers.h"

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <limits>
#include <string_view>
#include <unordered_map>

#include "line_scan.h"
#include "short_token.h"

namespace vash {

namespace {

inline bool is_blank(char c) { return c == ' ' || c == '\t'; }

// The line cutter shared by both formats.
class LineReader {
 public:
  // `comments`: the bytes that start a comment line (apx "%#", tgf none).
  LineReader(const char* data, size_t size, const char* comments)
      : p_(data), end_(data + size), comments_(comments) {}
  // Moves to the next line; its content (no LF, no final CR, blanks trimmed)
  // is [begin, end). False at the end of the text, or when the line holds a
  // byte no line outside a comment may hold: `fault` then says which (the
  // search for the line's end stops there).
  bool next(std::string_view& content, std::string& fault) {
    if (p_ >= end_) return false;
    ++line_;
    const char* b = p_;
    while (b < end_ && is_blank(*b)) ++b;
    const char* e;
    if (b < end_ && *b != '\0' && std::strchr(comments_, *b) != nullptr) {
      const void* nl = std::memchr(b, '\n', static_cast<size_t>(end_ - b));
      e = nl ? static_cast<const char*>(nl) : end_;
    } else {
      const char* bad = nullptr;
      e = checked_line_end(b, end_, bad);
      if (bad != nullptr) {
        char what[48];
        std::snprintf(what, sizeof what, "unexpected byte 0x%02X", static_cast<unsigned char>(*bad));
        fault = what;
        p_ = end_;
        return false;
      }
    }
    p_ = e < end_ ? e + 1 : end_;
    if (e > b && e[-1] == '\r') --e;
    while (e > b && is_blank(e[-1])) --e;
    content = std::string_view(b, static_cast<size_t>(e - b));
    return true;
  }
  uint64_t line() const { return line_; }
  // The line a fault about the whole file names: the last one, 1 when the file is empty.
  uint64_t last_line() const { return line_ == 0 ? 1 : line_; }

 private:
  const char* p_;         // start of the next line
  const char* end_;       // end of the text
  const char* comments_;  // bytes that open a comment line
  uint64_t line_ = 0;     // 1-based number of the current line
};

// Names, their indices and the attacks, with the faults both formats share.
class NameTable {
 public:
  // `reserved`: the bytes a name of this format cannot hold beyond blanks.
  NameTable(const std::string& file_name, ScannedAf& out, std::string_view reserved)
      : file_name_(file_name), out_(out), reserved_(reserved) {}

  std::string fault(uint64_t line, const std::string& what) const {
    return file_name_ + ":" + std::to_string(line) + ": " + what;
  }
  // "" when `name` holds no byte of `reserved`, else the fault text. The
  // reserved bytes are those extensions are written with ("[a,b]"), so a
  // printed extension reads back one way. (The line reader has already
  // refused every byte that is neither blank nor printable ASCII.)
  static std::string check_name(std::string_view name, std::string_view reserved) {
    const size_t at = name.find_first_of(reserved);
    if (at == std::string_view::npos) return "";
    std::string listed;
    for (size_t k = 0; k < reserved.size(); ++k) {
      if (k > 0) listed += k + 1 == reserved.size() ? " or " : ", ";
      listed += std::string("'") + reserved[k] + "'";
    }
    return "argument name '" + short_token(name) + "' holds '" + name[at] + "': names cannot hold " + listed +
           ", which extensions are written with";
  }
  std::string declare(std::string_view name, uint64_t line) {
    if (std::string bad = check_name(name, reserved_); !bad.empty()) return fault(line, bad);
    if (out_.names.size() >= static_cast<size_t>(std::numeric_limits<int32_t>::max()))
      return fault(line, "too many arguments (at most 2147483647)");
    const auto [it, inserted] = index_.emplace(name, static_cast<int32_t>(out_.names.size()));
    if (!inserted) return fault(line, "argument '" + short_token(name) + "' declared twice");
    out_.names.emplace_back(name);
    out_.num_arguments = static_cast<int32_t>(out_.names.size());
    return "";
  }
  std::string attack(std::string_view from, std::string_view to, uint64_t line) {
    int32_t ends[2];
    const std::string_view names[2] = {from, to};
    for (int k = 0; k < 2; ++k) {
      const auto it = index_.find(names[k]);
      if (it == index_.end()) {
        if (std::string bad = check_name(names[k], reserved_); !bad.empty()) return fault(line, bad);
        return fault(line, "attack names the undeclared argument '" + short_token(names[k]) + "'");
      }
      ends[k] = it->second;
    }
    out_.attacks.push_back({ends[0], ends[1]});
    return "";
  }

 private:
  const std::string& file_name_;                          // name used in fault messages
  ScannedAf& out_;                                        // what is read
  std::unordered_map<std::string_view, int32_t> index_;  // name -> 0-based index
  std::string_view reserved_;                            // bytes no name may hold
};

// Matches KEYWORD "(" NAME ["," NAME] ")" "." with blanks around every part.
bool match_fact(std::string_view s, std::string_view keyword, int arity, std::string_view* names) {
  auto skip = [&] {
    while (!s.empty() && is_blank(s.front())) s.remove_prefix(1);
  };
  auto take = [&](char c) {
    skip();
    if (s.empty() || s.front() != c) return false;
    s.remove_prefix(1);
    return true;
  };
  if (s.substr(0, keyword.size()) != keyword) return false;
  s.remove_prefix(keyword.size());
  if (!take('(')) return false;
  for (int k = 0; k < arity; ++k) {
    if (k > 0 && !take(',')) return false;
    skip();
    size_t i = 0;
    while (i < s.size() && !is_blank(s[i]) && s[i] != '(' && s[i] != ')' && s[i] != ',') ++i;
    if (i == 0) return false;
    names[k] = s.substr(0, i);
    s.remove_prefix(i);
  }
  if (!take(')') || !take('.')) return false;
  skip();
  return s.empty();
}

}  // namespace

std::string scan_apx(const char* data, size_t size, const std::string& file_name, ScannedAf& out) {
  // "(", ")" and "," cannot reach a name: the fact's syntax splits there.
  NameTable table(file_name, out, "[]");
  LineReader lines(data, size, "%#");
  std::string_view s;
  std::string bad;
  while (lines.next(s, bad)) {
    if (s.empty() || s.front() == '%' || s.front() == '#') continue;
    std::string_view names[2];
    std::string error;
    if (match_fact(s, "arg", 1, names)) {
      error = table.declare(names[0], lines.line());
    } else if (match_fact(s, "att", 2, names)) {
      error = table.attack(names[0], names[1], lines.line());
    } else {
      error = table.fault(lines.line(), "expected arg(NAME). or att(NAME,NAME).");
    }
    if (!error.empty()) return error;
  }
  if (!bad.empty()) return table.fault(lines.line(), bad);
  if (out.num_arguments == 0) return table.fault(lines.last_line(), "no argument declared: expected arg(NAME).");
  return "";
}

std::string scan_tgf(const char* data, size_t size, const std::string& file_name, ScannedAf& out) {
  NameTable table(file_name, out, ",[]");
  LineReader lines(data, size, "");
  std::string_view s;
  std::string bad;
  bool attacks = false;  // the separator "#" was read
  while (lines.next(s, bad)) {
    if (s.empty()) continue;
    if (s == "#") {
      if (attacks) return table.fault(lines.line(), "a second separator line \"#\"");
      attacks = true;
      continue;
    }
    size_t blank = 0;
    while (blank < s.size() && !is_blank(s[blank])) ++blank;
    std::string error;
    if (!attacks) {
      error = blank == s.size() ? table.declare(s, lines.line())
                                : table.fault(lines.line(), "expected one argument name per line before \"#\"");
    } else {
      std::string_view from = s.substr(0, blank), to = s.substr(blank);
      while (!to.empty() && is_blank(to.front())) to.remove_prefix(1);
      size_t end = 0;
      while (end < to.size() && !is_blank(to[end])) ++end;
      if (to.empty() || end != to.size()) {
        error = table.fault(lines.line(), "expected an attack: two argument names separated by blanks");
      } else {
        error = table.attack(from, to, lines.line());
      }
    }
    if (!error.empty()) return error;
  }
  if (!bad.empty()) return table.fault(lines.line(), bad);
  if (out.num_arguments == 0)
    return table.fault(lines.last_line(), "no argument declared: expected one argument name per line before \"#\"");
  return "";
}

}  // namespace vash
