// Decoded form of one embedded weight record: the eight parameters of an
// acceptance network in stored order, each with its identifier and shape.
// Byte layout: five metadata texts, then four layer records of
//   weight entry, bias presence tag (0/1), bias entry when the tag is 1,
// where an entry is an identifier text, a byte string of little-endian floats,
// a dimension list and an element-type code (see record_reader.cpp).
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// Layer records in a model record.
inline constexpr int kRecordLayers = 4;
// Element-type code of 32-bit IEEE floats, the only type the networks use.
inline constexpr uint32_t kElementFloat32 = 1;
// Element-type codes the format defines (0..kElementTypeCodes-1).
inline constexpr uint32_t kElementTypeCodes = 15;

// One stored tensor and what the record says about it.
struct StoredParameter {
  std::string id_text;          // identifier text as stored (13 base32hex chars)
  uint64_t id = 0;              // the 64-bit number the identifier encodes
  std::vector<uint64_t> dims;   // dimension list (2 entries for a weight, 1 for a bias)
  uint32_t element_type = 0;    // element-type code, 0..14
  std::vector<float> values;    // the data, row-major under dims
};

// One layer: its weight and, when present, its bias.
struct LayerRecord {
  StoredParameter weight;  // inputs x outputs, element (i, j) at i * outputs + j
  bool has_bias = false;   // presence tag of the bias
  StoredParameter bias;    // length outputs; meaningful only when has_bias
};

// The five metadata texts: read, validated as UTF-8, otherwise unused.
struct RecordMetadata {
  std::array<std::string, 5> texts;  // float type, int type, format name, version, precision
};

// A whole decoded record.
struct ModelRecord {
  RecordMetadata metadata;                    // the five texts
  std::array<LayerRecord, kRecordLayers> layers;  // layers 1..4 in stored order
};

// Which table of failures a decoding error belongs to.
enum class RecordFault : uint8_t {
  Decode,     // bytes end early, rejected marker, bad UTF-8, bad tag or type code
  InvalidId,  // identifier not a 13-char base32hex encoding of a 64-bit number
  Shape,      // wrong dimension count, byte count not 4 x product, unusable parameter
};

// Why a record could not be decoded.
struct RecordError {
  RecordFault fault = RecordFault::Decode;  // the class of the failure
  size_t offset = 0;                        // byte offset of the offending field
  std::string detail;                       // "offset N (field): what is wrong"
};
