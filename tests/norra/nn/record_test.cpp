// Weight records: the shipped records decode to the documented layout, and
// every kind of damage is reported with the right class of message, never
// read past the end of the bytes.
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "nn/embedded_records.h"
#include "nn/models.h"
#include "nn/record_reader.h"
#include "nn/record_writer.h"

namespace {

using Bytes = std::vector<uint8_t>;

// Copies the embedded bytes into a vector the caller owns, so a test can overwrite, cut or extend
// its copy without changing what other tests read.
Bytes shipped(const ModelInfo& m) {
  auto span = model_record(m);
  return Bytes(span.begin(), span.end());
}

// Returns a reference to one static copy. The reference matters to callers that build a range from
// two calls, first_record().begin() and first_record().end(): both iterators must belong to the
// same vector. Tests that alter bytes take a copy first.
const Bytes& first_record() {
  static const Bytes bytes = shipped(kModels[0]);
  return bytes;
}

// Uses EXPECT rather than ASSERT because a fatal gtest assertion can only be used in a function
// returning void. After a failed decode the test therefore carries on with whatever rec holds.
ModelRecord decode_ok(const Bytes& bytes) {
  ModelRecord rec;
  auto err = decode_model_record(bytes, rec);
  EXPECT_FALSE(err.has_value()) << (err ? err->detail : "");
  return rec;
}

// For tests that look only at the error. The decoded record is dropped, so a test that goes on to
// build a network calls decode_model_record itself.
std::optional<RecordError> decode(const Bytes& bytes) {
  ModelRecord rec;
  return decode_model_record(bytes, rec);
}

const char kDecodePrefix[] = "Should decode state successfully: ";

TEST(WeightRecord, ShippedRecordsHaveTheDocumentedLayoutAndValues) {
  std::set<uint64_t> ids;
  std::set<std::string> id_texts;
  // Every record embedded is one the table names, and the reverse.
  ASSERT_EQ(embedded_model_records().size(), kModels.size());
  for (const EmbeddedModelRecord& r : embedded_model_records()) EXPECT_NE(find_model(r.model_name), nullptr);
  for (const ModelInfo& model : kModels) {
    SCOPED_TRACE(std::string(model.name));
    const ModelInfo* m = find_model(model.name);
    // Compares addresses, not contents: the lookup by name must return this very table entry. If
    // two entries shared a name, at least one of them would fail here.
    ASSERT_EQ(m, &model);
    const Bytes bytes = shipped(*m);
    // Has to stop the test on a mismatch, because the offsets below reach 33091 and are turned
    // into iterators without a bounds check.
    ASSERT_EQ(bytes.size(), m->record_bytes);
    // Fixed offsets of the layout: counts, dimension lists, tags, type codes.
    const std::pair<size_t, std::vector<uint8_t>> at[] = {
        {0, {3}}, {4, {3}}, {8, {92}}, {101, {6}}, {108, {21}}, {130, {13}},
        {144, {251, 100, 11}}, {3063, {2, 9, 81}}, {3066, {1}}, {3067, {1}}, {3068, {13}},
        {3082, {251, 68, 1}}, {3409, {1, 81}}, {3411, {1}}, {3412, {13}},
        {3426, {251, 132, 102}}, {29673, {2, 81, 81}}, {29677, {1}}, {29692, {251, 68, 1}},
        {30019, {1, 81}}, {30022, {13}}, {30036, {251, 100, 11}}, {32955, {2, 81, 9}},
        {32959, {1}}, {32974, {36}}, {33011, {1, 9}}, {33014, {13}}, {33028, {36}},
        {33065, {2, 9, 1}}, {33069, {1}}, {33070, {13}}, {33084, {4}}, {33089, {1, 1}}, {33091, {1}},
    };
    // The offsets chain together. The count at 144 is 251, 100, 11, which is 100 + 11 * 256 = 2916
    // bytes, or 9 * 81 floats of 4 bytes. The data starts at 147 and ends before 3063, where the
    // dimension list 2, 9, 81 begins. Changing the length of any field moves every later offset.
    for (const auto& [offset, expect] : at) {
      EXPECT_EQ(Bytes(bytes.begin() + offset, bytes.begin() + offset + expect.size()), expect)
          << "offset " << offset;
    }
    const ModelRecord rec = decode_ok(bytes);
    const std::vector<uint64_t> shapes[8] = {{9, 81}, {81}, {81, 81}, {81}, {81, 9}, {9}, {9, 1}, {1}};
    // Even k is the weight and odd k the bias of layer k / 2, so k = 5 checks the bias of the
    // third layer against shape {9}.
    for (int k = 0; k < 8; ++k) {
      const LayerRecord& layer = rec.layers[k / 2];
      ASSERT_TRUE(layer.has_bias);
      const StoredParameter& p = k % 2 ? layer.bias : layer.weight;
      EXPECT_EQ(p.dims, shapes[k]) << "parameter " << k;
      EXPECT_EQ(p.element_type, kElementFloat32);
      for (float v : p.values) ASSERT_TRUE(std::isfinite(v)) << "parameter " << k;
      EXPECT_EQ(encode_identifier(p.id), p.id_text);
      // Identifiers are gathered across all models, as number and as text, so that a repeat
      // between two records shows up as a set that is too small.
      ids.insert(p.id);
      id_texts.insert(p.id_text);
    }
    // The table's b4 is the frozen output bias the record must carry.
    EXPECT_EQ(std::bit_cast<uint32_t>(rec.layers[3].bias.values[0]), std::bit_cast<uint32_t>(m->b4));
    // The writer reproduces the shipped bytes exactly.
    EXPECT_EQ(encode_model_record(rec), bytes);
  }
  // Seven models with eight parameters each give 56. One shared identifier would leave 55.
  EXPECT_EQ(ids.size(), 56u);
  EXPECT_EQ(id_texts.size(), 56u);
}

TEST(WeightRecord, VarintFormsAndMarkers) {
  // Every length form the reader accepts decodes to the same value.
  for (uint64_t v : {uint64_t{0}, uint64_t{36}, uint64_t{250}, uint64_t{251}, uint64_t{2916}, uint64_t{65535},
                     uint64_t{65536}, uint64_t{0xFFFFFFFF}}) {
    for (int width : {1, 3, 5, 9}) {
      // One byte holds a value only up to 250, since 251 and above are markers, and the 3-byte
      // form has two bytes for the value, so at most 65535. Wider forms may carry small values
      // too.
      if ((width == 1 && v > 250) || (width == 3 && v > 0xFFFF)) continue;
      RecordWriter w;
      w.varint(v, width);
      EXPECT_EQ(w.bytes.size(), static_cast<size_t>(width));
    }
  }
  RecordWriter shortest;
  // Without a width the writer picks the shortest form. Byte-for-byte agreement with the shipped
  // records depends on this choice.
  shortest.varint(2916);
  EXPECT_EQ(shortest.bytes, (Bytes{251, 100, 11}));

  // A record whose layer 1 weight count uses the 5- and 9-byte forms still
  // decodes to the same parameters.
  ModelRecord rec = decode_ok(first_record());
  for (int width : {5, 9}) {
    RecordWriter w;
    for (const std::string& t : rec.metadata.texts) w.text(t);
    w.text(rec.layers[0].weight.id_text);
    w.varint(2916, width);
    // The tail starts at 147 because the original count takes the three bytes 144 to 146. With the
    // wider count everything after it moves by 2 or 6 bytes, so decoding has to follow the counts
    // and not fixed positions.
    Bytes tail(first_record().begin() + 147, first_record().end());
    w.bytes.insert(w.bytes.end(), tail.begin(), tail.end());
    ModelRecord again = decode_ok(w.bytes);
    EXPECT_EQ(again.layers[0].weight.values, rec.layers[0].weight.values);
    EXPECT_EQ(again.layers[3].bias.values, rec.layers[3].bias.values);
  }
}

// One damaged byte at a known offset of a shipped record, and what follows.
struct Damage {
  const char* what;     // the fault
  size_t offset;        // where the byte is changed
  uint8_t value;        // the new byte
  RecordFault fault;    // the class of the reported error
  const char* mention;  // text the diagnostic must contain
};

TEST(WeightRecord, DamagedBytesAreReportedWithTheirClass) {
  // The class depends on where decoding stops making sense. Type codes 0 and 14 are read but are
  // not float32, so they are Shape faults, while 15 and 250 are unknown and give Decode. Setting
  // the dimension count at 3063 to 1 makes the reader take 9 as the only dimension and the
  // following 81 as the type code. With 8 x 81 the dimensions call for 2592 bytes against the 2916
  // present.
  const Damage cases[] = {
      {"marker 254 for a text count", 0, 254, RecordFault::Decode, "marker 254"},
      {"marker 255 for a data count", 144, 255, RecordFault::Decode, "marker 255"},
      {"marker 253 in the type code", 3066, 253, RecordFault::Decode, "marker 253"},
      {"type code 15", 3066, 15, RecordFault::Decode, "element-type code 15"},
      {"type code 250", 33091, 250, RecordFault::Decode, "element-type code 250"},
      {"presence tag 2", 3067, 2, RecordFault::Decode, "presence tag 2"},
      {"presence tag 255", 33069, 255, RecordFault::Decode, "presence tag 255"},
      {"lone continuation byte in metadata", 1, 0x80, RecordFault::Decode, "UTF-8"},
      {"overlong lead byte in metadata", 9, 0xC0, RecordFault::Decode, "UTF-8"},
      {"non-UTF-8 identifier", 131, 0xFF, RecordFault::Decode, "UTF-8"},
      {"identifier digit outside base32hex", 131, 'w', RecordFault::InvalidId, "base32hex"},
      {"upper-case identifier digit", 3069, 'A', RecordFault::InvalidId, "base32hex"},
      {"odd last identifier digit", 143, '1', RecordFault::InvalidId, "fill bit"},
      {"weight with one dimension", 3063, 1, RecordFault::Decode, "element-type code 81"},  // misreads on
      {"dimension not matching the bytes", 3064, 8, RecordFault::Shape, "does not match dimensions 8 x 81"},
      {"bias length not matching the bytes", 33012, 8, RecordFault::Shape, "does not match"},
      {"element type 0 (not float)", 3066, 0, RecordFault::Shape, "not 1"},
      {"element type 14 (not float)", 33091, 14, RecordFault::Shape, "not 1"},
  };
  for (const Damage& c : cases) {
    SCOPED_TRACE(c.what);
    // A fresh copy for each case keeps one damaged byte from hiding the next.
    Bytes bytes = first_record();
    bytes[c.offset] = c.value;
    auto err = decode(bytes);
    ASSERT_TRUE(err.has_value());
    EXPECT_EQ(err->fault, c.fault) << err->detail;
    EXPECT_NE(err->detail.find(c.mention), std::string::npos) << err->detail;
    const std::string msg = describe_record_error(*err, "m");
    // The prefix follows from the fault class, and rfind with position 0 below tests that the
    // message starts with it.
    const char* prefix = c.fault == RecordFault::Decode      ? kDecodePrefix
                         : c.fault == RecordFault::InvalidId ? "Invalid id. "
                                                             : "Unusable parameter: ";
    EXPECT_EQ(msg.rfind(prefix, 0), 0u) << msg;
  }
}

TEST(WeightRecord, CutShortAnywhereOrExtendedIsADecodingError) {
  const Bytes& full = first_record();
  ModelRecord rec;
  // Every length short of the full record is tried, including 0 and cuts that fall exactly between
  // two fields. The last byte is a type code, so even a record one byte short is incomplete.
  for (size_t len = 0; len < full.size(); ++len) {
    auto err = decode_model_record(std::span<const uint8_t>(full.data(), len), rec);
    ASSERT_TRUE(err.has_value()) << "cut at " << len;
    ASSERT_EQ(err->fault, RecordFault::Decode) << "cut at " << len << ": " << err->detail;
  }
  Bytes longer = full;
  longer.push_back(0);
  auto err = decode(longer);
  ASSERT_TRUE(err.has_value());
  EXPECT_EQ(err->fault, RecordFault::Decode);
  EXPECT_NE(err->detail.find("1 bytes follow"), std::string::npos) << err->detail;
}

TEST(WeightRecord, UntrustedCountsAreCheckedBeforeUse) {
  // Counts far beyond the bytes present: rejected, nothing allocated for them.
  const Bytes meta_huge = {253, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};
  // The marker and its eight bytes use up the whole input, so the count of 2^64 - 1 meets 0
  // remaining bytes.
  auto err = decode(meta_huge);
  ASSERT_TRUE(err.has_value());
  EXPECT_NE(err->detail.find("only 0 bytes remain"), std::string::npos) << err->detail;

  // Keeps bytes 0 to 3062, up to the end of the first weight data, so the next thing read is the
  // dimension count. The bytes pushed below, low byte first, make it 2^63 - 1.
  Bytes list_huge(first_record().begin(), first_record().begin() + 3063);
  for (uint8_t b : {253, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x7F}) list_huge.push_back(b);
  err = decode(list_huge);
  ASSERT_TRUE(err.has_value());
  EXPECT_NE(err->detail.find("elements but only"), std::string::npos) << err->detail;

  // Dimensions whose product overflows 64 bits must not pass as a match.
  ModelRecord rec = decode_ok(first_record());
  // 2^62 * 4 is 2^64, one more than 64 bits can hold. The values are left alone, so the record
  // still carries 2916 well-formed data bytes and the fault must be Shape, not Decode.
  rec.layers[0].weight.dims = {uint64_t{1} << 62, 4};
  err = decode(encode_model_record(rec));
  ASSERT_TRUE(err.has_value());
  EXPECT_EQ(err->fault, RecordFault::Shape);
}

TEST(WeightRecord, StructuralEditsThroughTheWriter) {
  const ModelRecord base = decode_ok(first_record());
  struct Edit {
    const char* what;
    // A plain function pointer, which works because the lambdas in the table capture nothing.
    void (*apply)(ModelRecord&);
    std::optional<RecordFault> decode_fault;  // empty: decodes, and build_network must refuse
  };
  // Two stages refuse these edits. The decoder checks identifiers, the number of dimensions and
  // that dimensions fit the byte count: {9, 81, 1} still multiplies to 729 but is refused for
  // having three dimensions. Records that are consistent in themselves pass it, and build_network
  // then refuses them because they do not fit the network.
  const Edit edits[] = {
      {"identifier of 12 chars", [](ModelRecord& r) { r.layers[1].weight.id_text.pop_back(); },
       RecordFault::InvalidId},
      {"identifier of 14 chars", [](ModelRecord& r) { r.layers[2].bias.id_text += "0"; }, RecordFault::InvalidId},
      {"empty identifier", [](ModelRecord& r) { r.layers[3].weight.id_text.clear(); }, RecordFault::InvalidId},
      {"weight with three dimensions",
       [](ModelRecord& r) { r.layers[0].weight.dims = {9, 81, 1}; }, RecordFault::Shape},
      {"bias with two dimensions", [](ModelRecord& r) { r.layers[1].bias.dims = {1, 81}; }, RecordFault::Shape},
      {"weight of another shape, bytes matching",
       [](ModelRecord& r) {
         // Both fields change together: 9 * 80 = 720 values match the new dimensions, so the
         // decoder has nothing to object to.
         r.layers[0].weight.dims = {9, 80};
         r.layers[0].weight.values.resize(720);
       },
       std::nullopt},
      {"bias of another length, bytes matching",
       [](ModelRecord& r) {
         r.layers[3].bias.dims = {2};
         r.layers[3].bias.values.push_back(0.0f);
       },
       std::nullopt},
      {"transposed weight", [](ModelRecord& r) { r.layers[3].weight.dims = {1, 9}; }, std::nullopt},
      {"bias absent (tag 0)", [](ModelRecord& r) { r.layers[2].has_bias = false; }, std::nullopt},
  };
  for (const Edit& e : edits) {
    SCOPED_TRACE(e.what);
    ModelRecord rec = base;
    e.apply(rec);
    ModelRecord out;
    auto err = decode_model_record(encode_model_record(rec), out);
    if (e.decode_fault) {
      ASSERT_TRUE(err.has_value());
      EXPECT_EQ(err->fault, *e.decode_fault) << err->detail;
      continue;
    }
    ASSERT_FALSE(err.has_value()) << err->detail;
    auto net = std::make_unique<AcceptanceNetwork>();
    // A value in built is an error, so has_value() means the network was refused.
    auto built = build_network(out, *net);
    ASSERT_TRUE(built.has_value());
    EXPECT_EQ(built->fault, RecordFault::Shape);
    EXPECT_EQ(describe_record_error(*built, "m").rfind("Unusable parameter: record m, layer ", 0), 0u);
  }
}

TEST(WeightRecord, MetadataTextsOfAnyWellFormedContentChangeNothing) {
  const ModelRecord base = decode_ok(first_record());
  // The third set holds UTF-8 characters of two, three and four bytes. Its last text is longer
  // than 65535, the limit of the 3-byte count.
  const std::array<std::string, 5> variants[] = {
      {"", "", "", "", ""},
      {"float32", "int", std::string(300, 'x'), "1", "p"},      // 300: the 3-byte count form
      {"\xc3\xa9", "\xe2\x82\xac", "\xf0\x9f\x98\x80", "0.1.0", std::string(70000, 'y')},  // 5-byte count
  };
  for (const auto& texts : variants) {
    ModelRecord rec = base;
    rec.metadata.texts = texts;
    const ModelRecord again = decode_ok(encode_model_record(rec));
    EXPECT_EQ(again.metadata.texts, texts);
    // Texts of different lengths shift all the layers within the record, so equal values and
    // identifiers show that the layers are still found.
    for (int k = 0; k < kRecordLayers; ++k) {
      EXPECT_EQ(again.layers[k].weight.values, base.layers[k].weight.values);
      EXPECT_EQ(again.layers[k].bias.values, base.layers[k].bias.values);
      EXPECT_EQ(again.layers[k].weight.id, base.layers[k].weight.id);
    }
  }
  // Ill-formed UTF-8 of each kind in a metadata text is a decoding error.
  for (const std::string bad : {"\xc0\xaf", "\xed\xa0\x80", "\xf4\x90\x80\x80", "\xe2\x82", "\xf5\x80\x80\x80"}) {
    // In order, the bad texts are an overlong form, a surrogate, a code point above U+10FFFF, a
    // three-byte character missing its last byte, and a lead byte UTF-8 does not use.
    ModelRecord rec = base;
    // Index 2 is reported as text 3, since the diagnostic counts from one.
    rec.metadata.texts[2] = bad;
    auto err = decode(encode_model_record(rec));
    ASSERT_TRUE(err.has_value());
    EXPECT_EQ(err->fault, RecordFault::Decode);
    EXPECT_NE(err->detail.find("metadata text 3"), std::string::npos) << err->detail;
  }
}

TEST(WeightRecord, IdentifiersRoundTrip) {
  // The fixed seed gives the same numbers on every run, so a failure can be repeated.
  std::mt19937_64 rng(7);
  std::vector<uint64_t> numbers = {0, 1, 15, 16, UINT64_MAX, uint64_t{1} << 63};
  for (int k = 0; k < 2000; ++k) numbers.push_back(rng());
  for (uint64_t n : numbers) {
    const std::string text = encode_identifier(n);
    ASSERT_EQ(text.size(), 13u);
    // Thirteen digits of 5 bits make 65 bits, one more than the number needs. The spare bit is the
    // lowest of the last digit and must be 0, so that digit is even. For UINT64_MAX it is 11110,
    // or 30, written u.
    ASSERT_EQ((text.back() >= 'a' ? text.back() - 'a' + 10 : text.back() - '0') % 2, 0) << text;
    uint64_t back = 0;
    std::string why;
    ASSERT_TRUE(decode_identifier(text, back, why)) << text << ": " << why;
    ASSERT_EQ(back, n) << text;
  }
  EXPECT_EQ(encode_identifier(0), "0000000000000");
  EXPECT_EQ(encode_identifier(UINT64_MAX), "vvvvvvvvvvvvu");
}

// Arbitrary damage anywhere: the decoder must answer (success or an error)
// without touching memory outside the bytes; the sanitizer build checks that.
TEST(WeightRecord, RandomDamageNeverEscapesTheBytes) {
  std::mt19937 rng(12345);
  const Bytes& full = first_record();
  ModelRecord rec;
  for (int round = 0; round < 3000; ++round) {
    Bytes bytes = full;
    // One to four bytes are overwritten, but a random byte may equal the old one or land where any
    // value is accepted, such as in float data. Decoding may thus succeed, and only a reported
    // error is examined.
    const int flips = 1 + static_cast<int>(rng() % 4);
    for (int k = 0; k < flips; ++k) bytes[rng() % bytes.size()] = static_cast<uint8_t>(rng());
    // The remainder is smaller than the current size, so this shortens the record, possibly to
    // nothing.
    if (rng() % 4 == 0) bytes.resize(rng() % bytes.size());
    auto err = decode_model_record(bytes, rec);
    if (err) {
      ASSERT_FALSE(err->detail.empty());
    }
  }
  for (int round = 0; round < 3000; ++round) {
    Bytes noise(rng() % 64);
    // About one byte in eight is a marker from 251 to 255 and the rest are below 20, which leads
    // the reader into many count forms. None of these values is a base32hex digit, so no
    // identifier can be valid and every round must end in an error.
    for (uint8_t& b : noise) b = static_cast<uint8_t>(rng() % 8 == 0 ? 251 + rng() % 5 : rng() % 20);
    ASSERT_TRUE(decode_model_record(noise, rec).has_value());
  }
}

// load_model_record gives the documented diagnostics back instead of stopping.
TEST(WeightRecord, LoadReturnsTheDocumentedMessages) {
  ModelRecord rec;
  // The cut falls inside the second layer's weight data. Its count occupies 3426 to 3428, which
  // leaves 20000 - 3429 = 16571 bytes, the number in the message.
  Bytes cut(first_record().begin(), first_record().begin() + 20000);
  EXPECT_EQ(load_model_record(cut, "linear_DC_CO_9f6_d0", rec),
            "Should decode state successfully: record linear_DC_CO_9f6_d0, offset 3426 "
            "(layer 2 weight data): byte count 26244 but only 16571 bytes remain");
  Bytes bad_id = first_record();
  // The identifier's characters start at 131, so 135 is character 5, while the reported offset 130
  // is that of its length byte. The digits end at v, which makes z invalid.
  bad_id[135] = 'z';
  const std::optional<std::string> fault = load_model_record(bad_id, "m", rec);
  ASSERT_TRUE(fault.has_value());
  EXPECT_EQ(fault->rfind("Invalid id. record m, offset 130 (layer 1 weight identifier): character 5", 0), 0u) << *fault;
  EXPECT_EQ(load_model_record(first_record(), "m", rec), std::nullopt);
}

}  // namespace
