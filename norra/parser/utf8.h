// UTF-8 well-formedness, shared by the framework reader (whole files) and the
// weight-record decoder (metadata and identifier texts).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

// Decodes the code point starting at text[i] (i < text.size()) into `cp` and
// returns its length in bytes, or 0 when the sequence there is not
// well-formed: a stray continuation or lead byte C0, C1, F5..FF, a truncated
// sequence, an overlong form, a UTF-16 surrogate or a value past U+10FFFF.
size_t decode_utf8(std::string_view text, size_t i, uint32_t& cp);

// True when all of `text` is well-formed UTF-8. On failure `bad_at` is the
// index of the first byte of the offending sequence.
bool is_valid_utf8(std::string_view text, size_t& bad_at);
