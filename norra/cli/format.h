// Number formatting for the answer line of `norra` and for `norra-features`.
// Both forms are the shortest decimal text that reads back as the same float,
// so a value printed here and parsed again (e.g. by the training side) is
// bit-identical to the one the program used.
#pragma once

#include <string>

// Appends `seconds` in plain positional notation (never an exponent, no
// trailing ".0": 0 -> "0", 0.012f -> "0.012", 1.5f -> "1.5") followed by ";".
// This is one timing field of the -v line. Negative values are written as 0.
void append_seconds(std::string& line, float seconds);

// Appends `value` in the shortest form that reads back as the same float
// (may use an exponent; infinity is "inf", NaN "nan"). Nothing follows it.
void append_shortest(std::string& line, float value);
