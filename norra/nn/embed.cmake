# The seven acceptance models come from one table, out/model/models.tsv
# (problem, model, record_bytes, b4). At configure time it is read here and
# turned into nn/model_table.inc, the rows that nn/model_table.h compiles into
# kModels; at build time a cmake -P step (embed_records.cmake) embeds each
# model's record file <NORRA_MODEL_DIR>/<model>/record.bin into norra_core as
# a constant byte block, checking its size against the table's record_bytes.
# The table stays the repository's: retrained records keep their problem,
# name, size and frozen output bias, so only the folder of records varies.
set(NORRA_MODEL_DIR ${PROJECT_SOURCE_DIR}/out/model CACHE PATH
    "Folder holding <model>/record.bin (and golden.tsv) for each model of out/model/models.tsv")
set(NN_MODEL_TABLE ${PROJECT_SOURCE_DIR}/out/model/models.tsv)
set(NN_GENERATED_DIR ${CMAKE_CURRENT_BINARY_DIR}/generated)
set(NN_EMBED_OUTPUT ${CMAKE_CURRENT_BINARY_DIR}/nn/embedded_records.cpp)

# Editing the table reconfigures, so the generated rows never lag behind it.
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${NN_MODEL_TABLE})
if(NOT EXISTS ${NN_MODEL_TABLE})
  message(FATAL_ERROR "model table missing: ${NN_MODEL_TABLE}")
endif()

# Reads the table into NN_MODEL_NAMES, NN_MODEL_SIZES and the C++ rows; a
# malformed line stops the configuration with its file and line.
file(STRINGS ${NN_MODEL_TABLE} nn_table_lines)
set(NN_MODEL_NAMES "")
set(NN_MODEL_SIZES "")
set(nn_rows "// Generated from ${NN_MODEL_TABLE} by norra/nn/embed.cmake; do not edit.\n")
set(nn_line_number 0)
set(nn_seen_header FALSE)
foreach(line IN LISTS nn_table_lines)
  math(EXPR nn_line_number "${nn_line_number} + 1")
  if(line MATCHES "^#" OR line MATCHES "^[ \t\r]*$")
    continue()
  endif()
  string(REGEX REPLACE "\r$" "" line "${line}")
  string(REPLACE "\t" ";" cells "${line}")
  list(LENGTH cells count)
  set(where "${NN_MODEL_TABLE}:${nn_line_number}")
  if(NOT count EQUAL 4)
    message(FATAL_ERROR "${where}: expected 4 tab-separated columns, found ${count}")
  endif()
  list(GET cells 0 problem)
  list(GET cells 1 model)
  list(GET cells 2 bytes)
  list(GET cells 3 b4)
  if(NOT nn_seen_header)
    if(NOT line STREQUAL "problem\tmodel\trecord_bytes\tb4")
      message(FATAL_ERROR "${where}: expected the header problem, model, record_bytes, b4")
    endif()
    set(nn_seen_header TRUE)
    continue()
  endif()
  if(NOT problem MATCHES "^D[CS]-[A-Z]+$")
    message(FATAL_ERROR "${where}: problem '${problem}' is not a DC-/DS- code")
  endif()
  # The name becomes a folder and a C++ string: letters, digits and _ only.
  if(NOT model MATCHES "^[A-Za-z0-9_]+$")
    message(FATAL_ERROR "${where}: model name '${model}' may hold only letters, digits and _")
  endif()
  if(NOT bytes MATCHES "^[1-9][0-9]*$")
    message(FATAL_ERROR "${where}: record_bytes '${bytes}' is not a positive whole number")
  endif()
  if(NOT b4 MATCHES "^[-+]?([0-9]+[.]?[0-9]*|[.][0-9]+)([eE][-+]?[0-9]+)?$")
    message(FATAL_ERROR "${where}: b4 '${b4}' is not a finite decimal number")
  endif()
  if(model IN_LIST NN_MODEL_NAMES)
    message(FATAL_ERROR "${where}: model ${model} is listed twice")
  endif()
  # A float literal needs a point or an exponent before its f suffix; it is
  # rounded once, decimal to float, so it is the float the text identifies.
  if(NOT b4 MATCHES "[.eE]")
    string(APPEND b4 ".0")
  endif()
  list(APPEND NN_MODEL_NAMES ${model})
  list(APPEND NN_MODEL_SIZES ${bytes})
  string(APPEND nn_rows "{\"${problem}\", \"${model}\", ${bytes}, ${b4}f},\n")
endforeach()
if(NOT NN_MODEL_NAMES)
  message(FATAL_ERROR "${NN_MODEL_TABLE}: no model rows")
endif()
# Written only when the rows change, so a reconfigure rebuilds nothing.
file(CONFIGURE OUTPUT ${NN_GENERATED_DIR}/nn/model_table.inc CONTENT "${nn_rows}")
target_include_directories(norra_core PUBLIC ${NN_GENERATED_DIR})

set(NN_RECORD_FILES "")
set(nn_models_arg "")
foreach(name size IN ZIP_LISTS NN_MODEL_NAMES NN_MODEL_SIZES)
  list(APPEND NN_RECORD_FILES ${NORRA_MODEL_DIR}/${name}/record.bin)
  list(APPEND nn_models_arg "${name}:${size}")
endforeach()
# Passed comma-separated: a CMake list would be split into separate arguments.
string(REPLACE ";" "," nn_models_arg "${nn_models_arg}")

add_custom_command(
  OUTPUT ${NN_EMBED_OUTPUT}
  COMMAND ${CMAKE_COMMAND} -DMODEL_DIR=${NORRA_MODEL_DIR} -DMODELS=${nn_models_arg}
          -DOUTPUT=${NN_EMBED_OUTPUT} -P ${CMAKE_CURRENT_SOURCE_DIR}/nn/embed_records.cmake
  DEPENDS ${NN_RECORD_FILES} ${NN_MODEL_TABLE} ${CMAKE_CURRENT_SOURCE_DIR}/nn/embed_records.cmake
  COMMENT "Embedding the acceptance network weight records"
  VERBATIM)
target_sources(norra_core PRIVATE ${NN_EMBED_OUTPUT})

# The network's sums must not be contracted into fused multiply-adds: the
# golden vectors of the training side replay separate multiplies and adds.
set_source_files_properties(${CMAKE_CURRENT_SOURCE_DIR}/nn/network.cpp
  PROPERTIES COMPILE_OPTIONS -ffp-contract=off)
include(${CMAKE_CURRENT_LIST_DIR}/handover_rules.cmake)
