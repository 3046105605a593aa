# The hand-over models: NORRA_MODEL_DIR/handover_linear.tsv (problem, route,
# budget, size, bias, w0..w32), one logistic model per key, becomes
# nn/handover_linear.inc, the rows nn/handover_model.cpp compiles in. A rule of
# handover.tsv that answers "model" names its row by the same four key strings;
# handover_rules.cmake (included after this file) finds it in NN_LINEAR_KEYS,
# whose k-th entry "problem|route|budget|size" is row k of the generated table.
# An absent file means no models. A malformed line stops the configuration with
# its file and line.
set(NN_LINEAR_TABLE ${NORRA_MODEL_DIR}/handover_linear.tsv)
set(NN_LINEAR_INPUTS 33)
set(NN_LINEAR_KEYS "")
set(nn_linear_rows "// Generated from ${NN_LINEAR_TABLE} by norra/nn/handover_linear.cmake; do not edit.\n")

# Stops the configuration unless route, budget and size are words of a rule's
# columns (or *); shared by the rule table and the model table, whose keys are
# the same strings.
function(nn_check_rule_words where route budget size)
  if(NOT route MATCHES "^(credulous|skeptical|depth|exact|[*])$")
    message(FATAL_ERROR "${where}: route '${route}' is not credulous, skeptical, depth, exact or *")
  endif()
  if(NOT budget MATCHES "^(steps|time|both|none|[*])$")
    message(FATAL_ERROR "${where}: budget '${budget}' is not steps, time, both, none or *")
  endif()
  if(NOT size MATCHES "^(small|large|mid|huge|[*])$")
    message(FATAL_ERROR "${where}: size '${size}' is not small, large, mid, huge or *")
  endif()
endfunction()

# Reads the tab-separated table `path` of the hand-over readers: skips comment
# (#) and blank lines, drops a trailing CR, and checks the first other line
# against `header`, stopping at its FILE:LINE with "expected the header
# `expected`" otherwise. Sets `rows_var` to the lines after the header,
# `where_var` to their FILE:LINE texts in the same order (for ZIP_LISTS), and
# `seen_var` to whether a header came.
function(nn_read_table path header expected rows_var where_var seen_var)
  file(STRINGS ${path} lines)
  set(rows "")
  set(wheres "")
  set(number 0)
  set(seen FALSE)
  foreach(line IN LISTS lines)
    math(EXPR number "${number} + 1")
    if(line MATCHES "^#" OR line MATCHES "^[ \t\r]*$")
      continue()
    endif()
    string(REGEX REPLACE "\r$" "" line "${line}")
    if(NOT seen)
      if(NOT line STREQUAL header)
        message(FATAL_ERROR "${path}:${number}: expected the header ${expected}")
      endif()
      set(seen TRUE)
      continue()
    endif()
    # Escaped as file(STRINGS) escapes them: a ";" stays inside its row.
    string(REPLACE ";" "\\;" line "${line}")
    list(APPEND rows "${line}")
    list(APPEND wheres "${path}:${number}")
  endforeach()
  set(${rows_var} "${rows}" PARENT_SCOPE)
  set(${where_var} "${wheres}" PARENT_SCOPE)
  set(${seen_var} ${seen} PARENT_SCOPE)
endfunction()

# Sets ${out} to the C++ float literal of the decimal text `cell` (a float32
# as the training side writes it), or stops at `where` when the text is not a
# finite decimal number within float32's range (|v| below about 3.4028235e38;
# the digits are compared, since CMake has no floating point).
function(nn_float_literal cell where out)
  if(NOT cell MATCHES "^[-+]?([0-9]*)([.]([0-9]*))?([eE]([-+]?[0-9]+))?$" OR NOT cell MATCHES "[0-9]")
    message(FATAL_ERROR "${where}: '${cell}' is not a finite decimal number")
  endif()
  if(cell MATCHES "^[-+]?[.]?[eE]")
    message(FATAL_ERROR "${where}: '${cell}' is not a finite decimal number")
  endif()
  string(REGEX MATCH "^[-+]?([0-9]*)[.]?([0-9]*)" mantissa "${cell}")
  set(digits "${CMAKE_MATCH_1}${CMAKE_MATCH_2}")
  string(LENGTH "${CMAKE_MATCH_1}" int_digits)
  set(exponent 0)
  if(cell MATCHES "[eE]([-+]?[0-9]+)$")
    string(REGEX REPLACE "^[+]" "" exponent "${CMAKE_MATCH_1}")
    string(REGEX REPLACE "^(-?)0+([0-9])" "\\1\\2" exponent "${exponent}")
    string(LENGTH "${exponent}" exponent_length)
    if(exponent_length GREATER 6)
      if(exponent MATCHES "^-")
        set(exponent -999999)  # underflows to zero or a subnormal: finite
      else()
        message(FATAL_ERROR "${where}: '${cell}' is out of the float32 range")
      endif()
    endif()
  endif()
  string(REGEX REPLACE "^0+" "" significant "${digits}")
  string(LENGTH "${digits}" all_digits)
  string(LENGTH "${significant}" significant_digits)
  math(EXPR leading_zeros "${all_digits} - ${significant_digits}")
  if(NOT significant STREQUAL "")
    # The power of ten of the first significant digit.
    math(EXPR magnitude "${exponent} + ${int_digits} - 1 - ${leading_zeros}")
    if(magnitude GREATER 38)
      message(FATAL_ERROR "${where}: '${cell}' is out of the float32 range")
    elseif(magnitude EQUAL 38)
      # Below the midpoint between the largest float32 and 2^128 it rounds to
      # the largest float32; nine digits settle that for shortest reprs.
      string(SUBSTRING "${significant}000000000" 0 9 head)
      if(head STRGREATER "340282356")
        message(FATAL_ERROR "${where}: '${cell}' is out of the float32 range")
      endif()
    endif()
  endif()
  # A float literal needs a point or an exponent before its f suffix; it is
  # rounded once, decimal to float, as strtof rounds the same text.
  if(NOT cell MATCHES "[.eE]")
    string(APPEND cell ".0")
  endif()
  set(${out} "${cell}f" PARENT_SCOPE)
endfunction()

if(EXISTS ${NN_LINEAR_TABLE})
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${NN_LINEAR_TABLE})
  set(nn_linear_header "problem\troute\tbudget\tsize\tbias")
  math(EXPR nn_last_weight "${NN_LINEAR_INPUTS} - 1")
  foreach(k RANGE ${nn_last_weight})
    string(APPEND nn_linear_header "\tw${k}")
  endforeach()
  math(EXPR nn_linear_columns "${NN_LINEAR_INPUTS} + 5")
  nn_read_table(${NN_LINEAR_TABLE} "${nn_linear_header}" "problem, route, budget, size, bias, w0 ... w${nn_last_weight}"
                nn_linear_lines nn_linear_wheres nn_seen_header)
  foreach(line where IN ZIP_LISTS nn_linear_lines nn_linear_wheres)
    string(REPLACE "\t" ";" cells "${line}")
    list(LENGTH cells count)
    if(NOT count EQUAL nn_linear_columns)
      message(FATAL_ERROR "${where}: expected ${nn_linear_columns} tab-separated columns, found ${count}")
    endif()
    list(GET cells 0 problem)
    list(GET cells 1 route)
    list(GET cells 2 budget)
    list(GET cells 3 size)
    if(NOT problem MATCHES "^D[CS]-(CO|ST|SST|ID|PR)$")
      message(FATAL_ERROR "${where}: problem '${problem}' is not a DC-/DS- code")
    endif()
    nn_check_rule_words("${where}" "${route}" "${budget}" "${size}")
    set(key "${problem}|${route}|${budget}|${size}")
    if(key IN_LIST NN_LINEAR_KEYS)
      message(FATAL_ERROR "${where}: the model of ${problem} ${route} ${budget} ${size} is listed twice")
    endif()
    list(APPEND NN_LINEAR_KEYS "${key}")
    list(GET cells 4 bias)
    nn_float_literal("${bias}" "${where}: bias" bias)
    set(weights "")
    foreach(k RANGE ${nn_last_weight})
      math(EXPR column "${k} + 5")
      list(GET cells ${column} w)
      nn_float_literal("${w}" "${where}: w${k}" w)
      if(k GREATER 0)
        string(APPEND weights ", ")
      endif()
      string(APPEND weights "${w}")
    endforeach()
    string(APPEND nn_linear_rows "{\"${problem}\", \"${route}\", \"${budget}\", \"${size}\", ${bias}, {${weights}}},\n")
  endforeach()
  if(NOT nn_seen_header)
    message(FATAL_ERROR "${NN_LINEAR_TABLE}: no header line")
  endif()
endif()
file(CONFIGURE OUTPUT ${NN_GENERATED_DIR}/nn/handover_linear.inc CONTENT "${nn_linear_rows}")

# The models' sums must not be contracted into fused multiply-adds: the
# training side's z replays separate float32 multiplies and adds.
set_source_files_properties(${CMAKE_CURRENT_LIST_DIR}/handover_model.cpp
  PROPERTIES COMPILE_OPTIONS -ffp-contract=off)
