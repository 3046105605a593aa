# cmake -P script: writes a C++ source holding each record file as a constant
# byte block. Inputs: MODEL_DIR (folder of the model folders), MODELS (model
# names, comma-separated), OUTPUT (the source to write). A record of the wrong
# size fails the build here rather than the program at run time.
set(RECORD_SIZE 33092)
string(REPLACE "," ";" model_list "${MODELS}")

set(body "// Generated from ${MODEL_DIR}/<model>/record.bin by embed_records.cmake; do not edit.\n")
string(APPEND body "#include \"nn/embedded_records.h\"\n\nnamespace {\n\n")
set(table "")
set(index 0)
foreach(name IN LISTS model_list)
  set(file ${MODEL_DIR}/${name}/record.bin)
  if(NOT EXISTS ${file})
    message(FATAL_ERROR "weight record missing: ${file}")
  endif()
  file(SIZE ${file} size)
  if(NOT size EQUAL RECORD_SIZE)
    message(FATAL_ERROR "weight record ${file} has ${size} bytes, expected ${RECORD_SIZE}")
  endif()
  file(READ ${file} hex HEX)
  # 16 bytes per line, each as 0xNN.
  string(REGEX REPLACE "([0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f])"
         "\\1\n" hex "${hex}")
  string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," hex "${hex}")
  string(APPEND body "alignas(8) const uint8_t record_${index}[${RECORD_SIZE}] = {\n${hex}\n};\n\n")
  string(APPEND table "    {\"${name}\", std::span<const uint8_t>(record_${index}, ${RECORD_SIZE})},\n")
  math(EXPR index "${index} + 1")
endforeach()
string(APPEND body "const EmbeddedModelRecord records[${index}] = {\n${table}};\n\n}  // namespace\n\n")
string(APPEND body "std::span<const EmbeddedModelRecord> embedded_model_records() { return records; }\n")

# Written through a temporary so an interrupted step leaves no truncated source.
file(WRITE ${OUTPUT}.tmp "${body}")
file(RENAME ${OUTPUT}.tmp ${OUTPUT})
