# cmake -P script: writes a C++ source holding each record file as a constant
# byte block. Inputs: MODEL_DIR (folder of the model folders), MODELS
# (comma-separated name:record_bytes pairs, from out/model/models.tsv), OUTPUT
# (the source to write). A record of the wrong size fails the build here
# rather than the program at run time.
string(REPLACE "," ";" model_list "${MODELS}")

set(body "// Generated from ${MODEL_DIR}/<model>/record.bin by embed_records.cmake; do not edit.\n")
string(APPEND body "#include \"nn/embedded_records.h\"\n\nnamespace {\n\n")
set(table "")
set(index 0)
foreach(entry IN LISTS model_list)
  string(REPLACE ":" ";" entry "${entry}")
  list(GET entry 0 name)
  list(GET entry 1 record_bytes)
  set(file ${MODEL_DIR}/${name}/record.bin)
  if(NOT EXISTS ${file})
    message(FATAL_ERROR "weight record missing: ${file}")
  endif()
  file(SIZE ${file} size)
  if(NOT size EQUAL record_bytes)
    message(FATAL_ERROR "weight record ${file} has ${size} bytes, expected ${record_bytes}")
  endif()
  file(READ ${file} hex HEX)
  # 16 bytes per line, each as 0xNN.
  string(REGEX REPLACE "([0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f])"
         "\\1\n" hex "${hex}")
  string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," hex "${hex}")
  string(APPEND body "alignas(8) const uint8_t record_${index}[${record_bytes}] = {\n${hex}\n};\n\n")
  string(APPEND table "    {\"${name}\", std::span<const uint8_t>(record_${index}, ${record_bytes})},\n")
  math(EXPR index "${index} + 1")
endforeach()
string(APPEND body "const EmbeddedModelRecord records[${index}] = {\n${table}};\n\n}  // namespace\n\n")
string(APPEND body "std::span<const EmbeddedModelRecord> embedded_model_records() { return records; }\n")

# Written through a temporary so an interrupted step leaves no truncated source.
file(WRITE ${OUTPUT}.tmp "${body}")
file(RENAME ${OUTPUT}.tmp ${OUTPUT})
