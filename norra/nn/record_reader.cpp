#include "nn/record_reader.h"

#include <bit>
#include <cstring>

#include "parser/utf8.h"

// Encodings, all little-endian:
//   varint   first byte m: 0..250 is m; 251/252/253 then a u16/u32/u64;
//            254 and 255 are rejected. A 32-bit field also rejects 253.
//   text     varint byte count, then that many bytes of UTF-8
//   bytes    varint byte count, then raw bytes
//   int list varint element count, then that many varints
//   tag      one byte, 0 or 1
// Decoding runs in two passes in the order the format defines: first every
// field is read (pass 1, Decode faults), then each parameter's identifier,
// dimension list and byte count are checked and its floats copied out
// (pass 2, InvalidId and Shape faults).

namespace {

const char* const kParameterNames[2 * kRecordLayers] = {
    "layer 1 weight", "layer 1 bias", "layer 2 weight", "layer 2 bias",
    "layer 3 weight", "layer 3 bias", "layer 4 weight", "layer 4 bias",
};

// A parameter entry as read in pass 1: data still in the record's bytes.
struct RawEntry {
  size_t offset = 0;                  // offset of the entry (its identifier)
  std::string id_text;                // identifier text
  std::span<const uint8_t> data;      // the data byte string, inside the record
  size_t data_offset = 0;             // offset of the data byte count
  std::vector<uint64_t> dims;         // dimension list
  uint32_t element_type = 0;          // element-type code
};

// Bounds-checked cursor over the record. Every read either succeeds or sets
// `error` and returns false; once an error is set, nothing more is read.
class Cursor {
 public:
  explicit Cursor(std::span<const uint8_t> bytes) : bytes_(bytes) {}

  size_t pos() const { return pos_; }
  size_t remaining() const { return bytes_.size() - pos_; }
  std::optional<RecordError>& error() { return error_; }

  // `field` names what is read next, for the diagnostics.
  void at(std::string field) { field_ = std::move(field); }

  bool fail(size_t offset, const std::string& what) {
    error_ = RecordError{RecordFault::Decode, offset,
                         "offset " + std::to_string(offset) + " (" + field_ + "): " + what};
    return false;
  }

  bool byte(uint8_t& out) {
    if (remaining() < 1) return fail(pos_, "the record ends inside this field");
    out = bytes_[pos_++];
    return true;
  }

  // Little-endian unsigned number of `n` bytes (n <= 8).
  bool fixed(size_t start, size_t n, uint64_t& out) {
    if (remaining() < n) return fail(start, "the record ends inside this field");
    out = 0;
    for (size_t k = 0; k < n; ++k) out |= uint64_t{bytes_[pos_ + k]} << (8 * k);
    pos_ += n;
    return true;
  }

  // A varint; with `max32` the 64-bit form (marker 253) is rejected too.
  bool varint(uint64_t& out, bool max32 = false) {
    const size_t start = pos_;
    uint8_t m = 0;
    if (!byte(m)) return false;
    if (m <= 250) {
      out = m;
      return true;
    }
    if (m == 251) return fixed(start, 2, out);
    if (m == 252) return fixed(start, 4, out);
    if (m == 253 && !max32) return fixed(start, 8, out);
    if (m == 253) return fail(start, "varint marker 253 (64-bit form) in a 32-bit field");
    return fail(start, "varint marker " + std::to_string(m) + " is not accepted");
  }

  // A counted run of bytes; the count is checked against what remains.
  bool counted(std::span<const uint8_t>& out) {
    const size_t start = pos_;
    uint64_t count = 0;
    if (!varint(count)) return false;
    if (count > remaining()) {
      return fail(start, "byte count " + std::to_string(count) + " but only " +
                             std::to_string(remaining()) + " bytes remain");
    }
    out = bytes_.subspan(pos_, static_cast<size_t>(count));
    pos_ += static_cast<size_t>(count);
    return true;
  }

  bool text(std::string& out) {
    const size_t start = pos_;
    std::span<const uint8_t> raw;
    if (!counted(raw)) return false;
    out.assign(reinterpret_cast<const char*>(raw.data()), raw.size());
    size_t bad = 0;
    if (!is_valid_utf8(out, bad)) {
      return fail(start, "text is not well-formed UTF-8 (byte " + std::to_string(bad) + " of the text)");
    }
    return true;
  }

  bool int_list(std::vector<uint64_t>& out) {
    const size_t start = pos_;
    uint64_t count = 0;
    if (!varint(count)) return false;
    // Each element takes at least one byte: a count beyond the remaining
    // bytes cannot be honest, and is refused before anything is allocated.
    if (count > remaining()) {
      return fail(start, "list of " + std::to_string(count) + " elements but only " +
                             std::to_string(remaining()) + " bytes remain");
    }
    out.clear();
    for (uint64_t k = 0; k < count; ++k) {
      uint64_t v = 0;
      if (!varint(v)) return false;
      out.push_back(v);
    }
    return true;
  }

  bool tag(bool& present) {
    const size_t start = pos_;
    uint8_t t = 0;
    if (!byte(t)) return false;
    if (t > 1) return fail(start, "presence tag " + std::to_string(t) + " is neither 0 nor 1");
    present = t == 1;
    return true;
  }

  bool element_type(uint32_t& out) {
    const size_t start = pos_;
    uint64_t code = 0;
    if (!varint(code, true)) return false;
    if (code >= kElementTypeCodes) {
      return fail(start, "element-type code " + std::to_string(code) + " is not in 0..14");
    }
    out = static_cast<uint32_t>(code);
    return true;
  }

 private:
  std::span<const uint8_t> bytes_;      // the whole record
  size_t pos_ = 0;                      // next byte to read
  std::string field_;                   // name of the field being read
  std::optional<RecordError> error_;    // first failure, if any
};

bool read_entry(Cursor& c, const std::string& name, RawEntry& e) {
  e.offset = c.pos();
  c.at(name + " identifier");
  if (!c.text(e.id_text)) return false;
  c.at(name + " data");
  e.data_offset = c.pos();
  if (!c.counted(e.data)) return false;
  c.at(name + " dimension list");
  if (!c.int_list(e.dims)) return false;
  c.at(name + " element-type code");
  return c.element_type(e.element_type);
}

std::string dims_text(const std::vector<uint64_t>& dims) {
  std::string s;
  for (size_t k = 0; k < dims.size(); ++k) {
    if (k) s += " x ";
    s += std::to_string(dims[k]);
  }
  return s.empty() ? "(none)" : s;
}

RecordError param_error(RecordFault fault, size_t offset, const std::string& name, const std::string& what) {
  return RecordError{fault, offset, "offset " + std::to_string(offset) + " (" + name + "): " + what};
}

// Pass 2 for one parameter: identifier, dimension count, byte count, floats.
std::optional<RecordError> finish_entry(const RawEntry& e, const std::string& name, bool is_weight,
                                        StoredParameter& out) {
  std::string why;
  if (!decode_identifier(e.id_text, out.id, why)) {
    return param_error(RecordFault::InvalidId, e.offset, name + " identifier", why);
  }
  out.id_text = e.id_text;
  const size_t want = is_weight ? 2 : 1;
  if (e.dims.size() != want) {
    return param_error(RecordFault::Shape, e.data_offset, name,
                       "dimension list has " + std::to_string(e.dims.size()) + " entries, a " +
                           (is_weight ? "weight needs 2" : "bias needs 1"));
  }
  if (e.element_type != kElementFloat32) {
    return param_error(RecordFault::Shape, e.data_offset, name,
                       "element-type code " + std::to_string(e.element_type) +
                           " is not 1 (32-bit float)");
  }
  // 4 x product of the dimensions, refusing any overflow on the way.
  uint64_t elements = 1;
  bool overflow = false;
  for (uint64_t d : e.dims) {
    if (d != 0 && elements > UINT64_MAX / d) overflow = true;
    elements *= d;
  }
  if (overflow || elements > UINT64_MAX / 4 || elements * 4 != e.data.size()) {
    return param_error(RecordFault::Shape, e.data_offset, name,
                       "byte count " + std::to_string(e.data.size()) + " does not match dimensions " +
                           dims_text(e.dims) + " of 4-byte floats");
  }
  out.dims = e.dims;
  out.element_type = e.element_type;
  out.values.resize(static_cast<size_t>(elements));
  for (size_t k = 0; k < out.values.size(); ++k) {
    const uint8_t* b = e.data.data() + 4 * k;
    uint32_t bits = uint32_t{b[0]} | uint32_t{b[1]} << 8 | uint32_t{b[2]} << 16 | uint32_t{b[3]} << 24;
    out.values[k] = std::bit_cast<float>(bits);
  }
  return std::nullopt;
}

}  // namespace

bool decode_identifier(std::string_view text, uint64_t& number, std::string& why) {
  static constexpr std::string_view kAlphabet = "0123456789abcdefghijklmnopqrstuv";
  if (text.size() != 13) {
    why = "identifier has " + std::to_string(text.size()) + " characters, expected 13";
    return false;
  }
  // 13 digits of 5 bits: the first 64 bits are the number, the 65th is fill.
  uint64_t bits = 0;
  unsigned last = 0;
  for (size_t k = 0; k < text.size(); ++k) {
    const size_t digit = kAlphabet.find(text[k]);
    if (digit == std::string_view::npos) {
      why = "character " + std::to_string(k + 1) + " of identifier \"" + std::string(text) +
            "\" is not a base32hex digit 0-9 or a-v";
      return false;
    }
    if (k < 12) {
      bits = bits << 5 | digit;
    } else {
      last = static_cast<unsigned>(digit);
    }
  }
  if (last & 1) {
    why = "identifier \"" + std::string(text) + "\" ends in an odd digit: its fill bit is not zero";
    return false;
  }
  number = bits << 4 | (last >> 1);
  return true;
}

std::optional<RecordError> decode_model_record(std::span<const uint8_t> bytes, ModelRecord& out) {
  Cursor c(bytes);
  for (size_t k = 0; k < out.metadata.texts.size(); ++k) {
    c.at("metadata text " + std::to_string(k + 1));
    if (!c.text(out.metadata.texts[k])) return c.error();
  }
  RawEntry raw[2 * kRecordLayers];
  for (int layer = 0; layer < kRecordLayers; ++layer) {
    if (!read_entry(c, kParameterNames[2 * layer], raw[2 * layer])) return c.error();
    c.at(std::string(kParameterNames[2 * layer + 1]) + " presence tag");
    bool present = false;
    if (!c.tag(present)) return c.error();
    out.layers[layer].has_bias = present;
    if (present && !read_entry(c, kParameterNames[2 * layer + 1], raw[2 * layer + 1])) return c.error();
  }
  if (c.remaining() != 0) {
    c.at("end of the record");
    c.fail(c.pos(), std::to_string(c.remaining()) + " bytes follow the last layer");
    return c.error();
  }
  for (int layer = 0; layer < kRecordLayers; ++layer) {
    LayerRecord& l = out.layers[layer];
    if (auto err = finish_entry(raw[2 * layer], kParameterNames[2 * layer], true, l.weight)) return err;
    l.bias = StoredParameter{};
    if (!l.has_bias) continue;
    if (auto err = finish_entry(raw[2 * layer + 1], kParameterNames[2 * layer + 1], false, l.bias)) return err;
  }
  return std::nullopt;
}

std::string describe_record_error(const RecordError& error, std::string_view record_name) {
  const std::string where = "record " + std::string(record_name) + ", " + error.detail;
  switch (error.fault) {
    case RecordFault::Decode: return "Should decode state successfully: " + where;
    case RecordFault::InvalidId: return "Invalid id. " + where;
    case RecordFault::Shape: break;
  }
  return "Unusable parameter: " + where;
}

std::optional<std::string> load_model_record(std::span<const uint8_t> bytes, std::string_view record_name,
                                             ModelRecord& out) {
  if (auto err = decode_model_record(bytes, out)) return describe_record_error(*err, record_name);
  return std::nullopt;
}
