// The strict unsigned number rule of `norra`'s command line.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

// Reads an unsigned decimal number: one or more ASCII digits (leading zeros
// allowed), nothing else, value at most `max`; the numerals vash-orvix -a
// takes. Returns nullopt otherwise.
std::optional<uint64_t> parse_unsigned(std::string_view token, uint64_t max);
