/*
 * Appends each field to one growing byte vector, so the order of calls is the record's layout;
 * encode_model_record makes them in the order decode_model_record reads them. Dimensions are
 * written as given, without comparing them with the number of floats.
 */
#include "nn/record_writer.h"

#include <bit>

void RecordWriter::varint(uint64_t value, int width) {
  // Up to 250 the value is its own marker byte; 251 already needs the marked form and becomes the
  // bytes 251, 251, 0.
  if (width == 0) width = value <= 250 ? 1 : value <= 0xFFFF ? 3 : value <= 0xFFFFFFFF ? 5 : 9;
  if (width == 1) {
    bytes.push_back(static_cast<uint8_t>(value));
    return;
  }
  bytes.push_back(width == 3 ? 251 : width == 5 ? 252 : 253);
  for (int k = 0; k < width - 1; ++k) bytes.push_back(static_cast<uint8_t>(value >> (8 * k)));
}

void RecordWriter::text(std::string_view s) {
  varint(s.size());
  bytes.insert(bytes.end(), s.begin(), s.end());
}

void RecordWriter::byte_string(std::span<const uint8_t> data) {
  varint(data.size());
  bytes.insert(bytes.end(), data.begin(), data.end());
}

void RecordWriter::int_list(const std::vector<uint64_t>& values) {
  varint(values.size());
  for (uint64_t v : values) varint(v);
}

void RecordWriter::tag(uint8_t value) { bytes.push_back(value); }

void RecordWriter::parameter(const StoredParameter& p) {
  text(p.id_text);
  // The count is in bytes, four for each float, not in elements.
  varint(4 * p.values.size());
  for (float f : p.values) {
    const uint32_t bits = std::bit_cast<uint32_t>(f);
    for (int k = 0; k < 4; ++k) bytes.push_back(static_cast<uint8_t>(bits >> (8 * k)));
  }
  int_list(p.dims);
  varint(p.element_type);
}

std::vector<uint8_t> encode_model_record(const ModelRecord& record) {
  RecordWriter w;
  for (const std::string& t : record.metadata.texts) w.text(t);
  for (const LayerRecord& layer : record.layers) {
    w.parameter(layer.weight);
    w.tag(layer.has_bias ? 1 : 0);
    if (layer.has_bias) w.parameter(layer.bias);
  }
  return std::move(w.bytes);
}

std::string encode_identifier(uint64_t number) {
  static constexpr char kAlphabet[] = "0123456789abcdefghijklmnopqrstuv";
  std::string s(13, '0');
  // 64 bits then one zero fill bit: digit k holds bits 64-5k .. 60-5k of the 65.
  for (int k = 0; k < 12; ++k) s[k] = kAlphabet[(number >> (59 - 5 * k)) & 31];
  // The low 4 bits sit above the zero fill bit, so this digit has an even value: number 1 ends in
  // '2'.
  s[12] = kAlphabet[(number & 15) << 1];
  return s;
}
