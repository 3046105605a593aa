// The two written forms of an extension, and the option that picks the
// certificate form of every answer ("-cert").
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "core/af.h"
#include "solver.h"

namespace vash {

// Reads "-cert" like "-sound" (default 0; a value that does not convert is
// an error naming the option). Returns "" on success, else the error.
std::string read_cert_flag(const Options& options, bool& cert);

// "[a,b]": the extension's names (numbers for i23) in ascending order.
std::string extension_text(const Af& af, const std::vector<int32_t>& set);
// "w a b": the certificate line of the main-track form; "w" alone for the empty set.
std::string witness_text(const Af& af, const std::vector<int32_t>& set);

}  // namespace vash
