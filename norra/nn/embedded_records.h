// The weight records compiled into the program. The definition is generated
// at build time from <NORRA_MODEL_DIR>/<name>/record.bin (see embed.cmake;
// out/model by default), so the bytes in the program are always those of the
// record files the build was configured with.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>

// One record as it sits in read-only data.
struct EmbeddedModelRecord {
  std::string_view model_name;      // e.g. "linear_DC_CO_9f6_d0"
  std::span<const uint8_t> bytes;   // the whole record
};

// All embedded records, in the order of out/model/models.tsv (see embed.cmake).
std::span<const EmbeddedModelRecord> embedded_model_records();
