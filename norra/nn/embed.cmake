# Embeds the seven weight records out/model/<name>/record.bin into norra_core
# as constant byte blocks. A cmake -P step (embed_records.cmake) writes the
# generated source; it reruns whenever a record file changes.
set(NN_MODEL_NAMES
  linear_DC_CO_9f6_d0 linear_DC_ST_9f6_d0 linear_DC_SST_9f6_d0 linear_DC_ID_9f6_d0
  linear_DS_PR_9f6_d0 linear_DS_ST_9f6_d0 linear_DS_SST_9f6_d0)
set(NN_MODEL_DIR ${PROJECT_SOURCE_DIR}/out/model)
set(NN_EMBED_OUTPUT ${CMAKE_CURRENT_BINARY_DIR}/nn/embedded_records.cpp)

set(NN_RECORD_FILES "")
foreach(name IN LISTS NN_MODEL_NAMES)
  list(APPEND NN_RECORD_FILES ${NN_MODEL_DIR}/${name}/record.bin)
endforeach()
# Passed comma-separated: a CMake list would be split into separate arguments.
string(REPLACE ";" "," NN_MODEL_NAMES_ARG "${NN_MODEL_NAMES}")

add_custom_command(
  OUTPUT ${NN_EMBED_OUTPUT}
  COMMAND ${CMAKE_COMMAND} -DMODEL_DIR=${NN_MODEL_DIR} -DMODELS=${NN_MODEL_NAMES_ARG}
          -DOUTPUT=${NN_EMBED_OUTPUT} -P ${CMAKE_CURRENT_SOURCE_DIR}/nn/embed_records.cmake
  DEPENDS ${NN_RECORD_FILES} ${CMAKE_CURRENT_SOURCE_DIR}/nn/embed_records.cmake
  COMMENT "Embedding the acceptance network weight records"
  VERBATIM)
target_sources(norra_core PRIVATE ${NN_EMBED_OUTPUT})

# The network's sums must not be contracted into fused multiply-adds: the
# golden vectors of the training side replay separate multiplies and adds.
set_source_files_properties(${CMAKE_CURRENT_SOURCE_DIR}/nn/network.cpp
  PROPERTIES COMPILE_OPTIONS -ffp-contract=off)
