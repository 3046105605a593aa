// The weight records compiled into the program. The definition is generated
// at build time from out/model/<name>/record.bin (see embed.cmake), so the
// bytes in the program are always those of the checked-in files.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>

// One record as it sits in read-only data.
struct EmbeddedModelRecord {
  std::string_view model_name;      // e.g. "linear_DC_CO_9f6_d0"
  std::span<const uint8_t> bytes;   // the whole record
};

// All embedded records, in the order of the model list of embed.cmake.
std::span<const EmbeddedModelRecord> embedded_model_records();
