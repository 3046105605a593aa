#include "cli/format.h"

#include <charconv>

void append_seconds(std::string& line, float seconds) {
  // A clock difference below zero counts as zero; NaN (never produced by the
  // timers) is treated the same rather than printing "nan" into the field.
  if (!(seconds > 0.0f)) seconds = 0.0f;
  // Fixed notation of the largest float needs 39 integer digits; the shortest
  // round-trip fraction of a float has at most ~45 digits after the point for
  // denormals, so 128 bytes always suffice.
  char buf[128];
  auto res = std::to_chars(buf, buf + sizeof buf, seconds, std::chars_format::fixed);
  line.append(buf, res.ptr);
  line.push_back(';');
}

void append_shortest(std::string& line, float value) {
  char buf[64];
  auto res = std::to_chars(buf, buf + sizeof buf, value);
  line.append(buf, res.ptr);
}
