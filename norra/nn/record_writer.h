// Writing weight records in the layout record_reader.cpp decodes. The
// program itself only reads records; this writer serves the tests (round
// trips and deliberately damaged records) and mirrors training/record.py.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "nn/record.h"

// Appends the fields of a record one by one.
class RecordWriter {
 public:
  std::vector<uint8_t> bytes;  // everything written so far

  // Shortest form by default; `width` 1, 3, 5 or 9 forces that many bytes
  // (marker 251, 252, 253 for the longer ones), which readers also accept.
  void varint(uint64_t value, int width = 0);
  void text(std::string_view s);
  void byte_string(std::span<const uint8_t> data);
  void int_list(const std::vector<uint64_t>& values);
  void tag(uint8_t value);
  // Identifier text, float data (little-endian), dimension list, type code.
  void parameter(const StoredParameter& p);
};

// The whole record: metadata texts, then the four layers in order.
std::vector<uint8_t> encode_model_record(const ModelRecord& record);

// The 13-character base32hex identifier of a 64-bit number.
std::string encode_identifier(uint64_t number);
