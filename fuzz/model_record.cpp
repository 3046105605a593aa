// The weight-record decoder on arbitrary bytes. It must never read outside the
// buffer or allocate for a count the bytes cannot back (the sanitizers and the
// fuzzer's memory limit catch both); it either names a fault at an offset
// inside the record or yields eight parameters whose shapes and data agree.
#include <cstddef>
#include <cstdint>
#include <span>

#include "harness/check.h"
#include "nn/record_reader.h"

namespace {

void check_parameter(const StoredParameter& p, size_t dims) {
  FUZZ_CHECK(p.dims.size() == dims, "%zu dimensions where %zu are required", p.dims.size(), dims);
  // A product that wraps around could make a short byte string look right.
  uint64_t elements = 1;
  for (uint64_t d : p.dims)
    FUZZ_CHECK(!__builtin_mul_overflow(elements, d, &elements), "dimension product overflows 64 bits");
  FUZZ_CHECK(p.values.size() == elements, "%zu values for %llu elements", p.values.size(),
             static_cast<unsigned long long>(elements));
  FUZZ_CHECK(p.element_type < kElementTypeCodes, "element type %u accepted", p.element_type);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  ModelRecord record;
  const std::optional<RecordError> error = decode_model_record(std::span<const uint8_t>(data, size), record);
  if (error) {
    FUZZ_CHECK(error->offset <= size, "fault offset %zu beyond the record's %zu bytes", error->offset, size);
    FUZZ_CHECK(!describe_record_error(*error, "fuzz").empty(), "empty diagnostic");
    return 0;
  }
  for (const LayerRecord& layer : record.layers) {
    check_parameter(layer.weight, 2);
    if (layer.has_bias) check_parameter(layer.bias, 1);
  }
  return 0;
}
