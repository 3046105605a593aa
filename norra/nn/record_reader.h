// Decoding of weight records. Both entries return their fault instead of
// stopping, so arbitrary bytes can be fed to them in-process; the run driver
// decides what a fault ends in.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "nn/record.h"

// Decodes one record that must fill `bytes` exactly. On success `out` holds
// the eight parameters and the result is empty; on failure `out` is
// unspecified. Never reads outside `bytes`; every count in the record is
// checked against the bytes that remain before anything is allocated for it.
// Cost: one pass over the bytes plus one copy of the float data.
std::optional<RecordError> decode_model_record(std::span<const uint8_t> bytes, ModelRecord& out);

// Full diagnostic for `error` in the record of `record_name`:
// "Should decode state successfully: ..." for Decode, "Invalid id. ..." for
// InvalidId, "Unusable parameter: ..." for Shape.
std::string describe_record_error(const RecordError& error, std::string_view record_name);

// decode_model_record for the record of `record_name`, with a failure given
// back as its full diagnostic (describe_record_error); nothing on success.
std::optional<std::string> load_model_record(std::span<const uint8_t> bytes, std::string_view record_name,
                                             ModelRecord& out);

// Turns a 13-character base32hex identifier (lower case, no fill) into its
// 64-bit number, most significant bits first; the 65th bit is padding and
// must be zero. On failure returns false and says why in `why`.
bool decode_identifier(std::string_view text, uint64_t& number, std::string& why);

