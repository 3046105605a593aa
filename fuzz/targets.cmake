# The fuzz targets, shared by the libFuzzer build (FUZZ_MODE "fuzz", see
# fuzz/CMakeLists.txt) and the replay tests of the main build (FUZZ_MODE
# "replay", see fuzz/replay.cmake). Expects the targets vash_core, norra_core
# and project_warnings.
#
# Reader targets call a pure parse function in-process in both modes. The
# command-line targets run the program's main in-process under libFuzzer; in
# replay mode they start the built program instead (fuzz/harness/cli_replay.cpp),
# so a regression input is replayed against the real executable, and the same
# checks judge both.
set(FUZZ_DIR ${CMAKE_CURRENT_LIST_DIR})

set(FUZZ_READER_TARGETS vash_i23 norra_i23 norra_apx readers_agree norra_features model_record)
set(FUZZ_CLI_TARGETS vash_cli norra_cli)

# A target whose source moved is a configure error, never a target (and its
# replay test) dropped in silence.
foreach(name IN LISTS FUZZ_READER_TARGETS FUZZ_CLI_TARGETS)
  if(NOT EXISTS ${FUZZ_DIR}/${name}.cpp)
    message(FATAL_ERROR "fuzz target source ${FUZZ_DIR}/${name}.cpp is missing")
  endif()
endforeach()

add_library(fuzz_harness STATIC
  ${FUZZ_DIR}/harness/fixtures.cpp
  ${FUZZ_DIR}/harness/semantics.cpp
  ${FUZZ_DIR}/harness/limits.cpp
  ${FUZZ_DIR}/harness/graph_checks.cpp)
target_include_directories(fuzz_harness PUBLIC ${FUZZ_DIR})
target_link_libraries(fuzz_harness PUBLIC af_core PRIVATE project_warnings)

set(fuzz_libs_vash_i23 vash_core)
set(fuzz_libs_norra_i23 norra_core)
set(fuzz_libs_norra_apx norra_core)
set(fuzz_libs_readers_agree vash_core norra_core)
set(fuzz_libs_norra_features norra_core)
set(fuzz_libs_model_record norra_core)
set(fuzz_libs_vash_cli vash_core)
set(fuzz_libs_norra_cli norra_core)
set(fuzz_main_vash_cli ${VASH_REPO}/vash/main.cpp)
set(fuzz_main_norra_cli ${VASH_REPO}/norra/main.cpp)
set(fuzz_program_vash_cli vash-orvix)
set(fuzz_program_norra_cli norra)
# The replayed norra_cli check reads the hand-over rules the program was built with.
set(fuzz_replay_libs_norra_cli norra_core)

foreach(name IN LISTS FUZZ_READER_TARGETS)
  if(FUZZ_MODE STREQUAL "fuzz")
    add_executable(fuzz_${name} ${FUZZ_DIR}/${name}.cpp)
    target_link_options(fuzz_${name} PRIVATE -fsanitize=fuzzer)
  else()
    add_executable(fuzz_${name} ${FUZZ_DIR}/${name}.cpp ${FUZZ_DIR}/harness/replay_main.cpp)
  endif()
  target_link_libraries(fuzz_${name} PRIVATE fuzz_harness ${fuzz_libs_${name}} project_warnings)
endforeach()

# Calls the command lines make through exit() and the child-process calls are
# redirected to fuzz/harness/in_process.cpp (see in_process.h).
set(FUZZ_WRAPS -Wl,--wrap=exit,--wrap=posix_spawnp,--wrap=posix_spawn,--wrap=fork,--wrap=popen)

foreach(name IN LISTS FUZZ_CLI_TARGETS)
  if(FUZZ_MODE STREQUAL "fuzz")
    # The program's own main runs in-process under another name, so the fuzzer
    # exercises exactly what the executable does, catch handlers included.
    set(main_copy ${CMAKE_CURRENT_BINARY_DIR}/${name}_main.cpp)
    configure_file(${fuzz_main_${name}} ${main_copy} COPYONLY)
    set_source_files_properties(${main_copy} PROPERTIES COMPILE_DEFINITIONS "main=program_main")
    add_executable(fuzz_${name} ${FUZZ_DIR}/harness/cli_fuzz.cpp ${FUZZ_DIR}/${name}.cpp
                   ${FUZZ_DIR}/harness/in_process.cpp ${main_copy})
    target_include_directories(fuzz_${name} PRIVATE ${FUZZ_DIR} ${VASH_REPO}/vash ${VASH_REPO}/norra)
    target_link_options(fuzz_${name} PRIVATE -fsanitize=fuzzer ${FUZZ_WRAPS})
    target_link_libraries(fuzz_${name} PRIVATE fuzz_harness ${fuzz_libs_${name}} project_warnings)
  else()
    add_executable(fuzz_${name} ${FUZZ_DIR}/harness/cli_replay.cpp ${FUZZ_DIR}/${name}.cpp
                   ${FUZZ_DIR}/harness/replay_main.cpp)
    target_compile_definitions(fuzz_${name} PRIVATE FUZZ_PROGRAM="${fuzz_program_${name}}")
    target_link_libraries(fuzz_${name} PRIVATE fuzz_harness test_common ${fuzz_replay_libs_${name}} project_warnings)
    add_dependencies(fuzz_${name} ${fuzz_program_${name}})
  endif()
endforeach()
