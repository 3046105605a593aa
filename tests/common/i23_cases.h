// The i23 grammar as a table, read by the tests of both programs: each file is
// either accepted, with the grounded extension it gives, or refused with the
// fault ("LINE: what") that both programs report after the file name.
#pragma once

#include <string>
#include <vector>

namespace testing_support {

struct I23Case {
  const char* name;     // what the case shows
  std::string content;  // file bytes
  std::string fault;    // "" when accepted, else "<line>: <fault>"
  std::string se_gr;    // accepted: the grounded extension as vash-orvix prints it
};

// 160 bytes of valid attack lines: a line before them is read by the block
// loop of the reader, which runs only while at least 80 bytes remain.
inline std::string padding() {
  std::string s;
  for (int k = 0; k < 40; ++k) s += "1 2\n";
  return s;
}

inline std::vector<I23Case> i23_cases() {
  const std::string attack = "expected an attack: two argument numbers separated by blanks";
  const std::string header = "malformed problem line: expected \"p af <count>\"";
  return {
      {"three arguments, no attacks", "p af 3\n", "", "[1,2,3]"},
      {"zero arguments", "p af 0\n", "", "[]"},
      {"comments and blank lines before the header", "# a\n\n  \t\n# b\np af 2\n1 2\n", "", "[1]"},
      {"comment after blanks", "p af 2\n  # c\n1 2\n", "", "[1]"},
      {"header without line feed", "p af 2", "", "[1,2]"},
      {"last attack without line feed", "p af 3\n1 2", "", "[1,3]"},
      {"CR LF line ends", "p af 3\r\n# c\r\n1 2\r\n\r\n2 3\r\n", "", "[1,3]"},
      {"CR LF on the fast path", "p af 3\r\n1 2\r\n2 3\r\n" + padding(), "", "[1,3]"},
      {"CR on an unterminated last line", "p af 3\n1 2\r", "", "[1,3]"},
      {"runs of blanks and tabs", "  p \t af  3 \n 1 \t 2\t\n2  3  \n", "", "[1,3]"},
      {"self-attack", "p af 2\n2 2\n", "", "[1]"},
      {"repeated attack", "p af 2\n1 2\n1 2\n", "", "[1]"},
      {"leading zeros", "p af 012\n12 1\n007 2\n", "", "[3,4,5,6,7,8,9,10,11,12]"},
      {"comments and blank lines in the body", "p af 3\n1 2\n\n# x\n \n2 3\n\n", "", "[1,3]"},
      {"comments may hold any byte", "# \xc3\xa9\x01\np af 1\n", "", "[1]"},

      {"number above the count", "p af 3\n1 4\n", "2: argument 4 out of range 1..3", ""},
      {"number above the count, fast path", "p af 3\n1 4\n" + padding(), "2: argument 4 out of range 1..3", ""},
      {"faults in the block loop keep their line", "p af 3\n" + padding() + "2 3\n\n# c\n3\n" + padding(),
       "45: " + attack, ""},
      {"long line in the block loop", "p af 3\n" + padding() + "# " + std::string(100, 'x') + "\n" + padding(), "",
       "[1,3]"},
      {"number 0", "p af 3\n0 1\n", "2: argument 0 out of range 1..3", ""},
      {"number 0 written long", "p af 3\n1 000\n", "2: argument 000 out of range 1..3", ""},
      {"number beyond 64 bits", "p af 3\n1 99999999999999999999\n", "2: argument 99999999999999999999 out of range 1..3", ""},
      {"attack in an empty framework", "p af 0\n1 1\n", "2: argument 1 out of range 1..0", ""},
      {"attack before the header", "# c\n\n1 2\n", "3: attack line before the problem line \"p af <count>\"", ""},
      {"empty file", "", "1: no problem line \"p af <count>\"", ""},
      {"comments only", "# only\n\n", "2: no problem line \"p af <count>\"", ""},
      {"header without count", "p af\n", "1: " + header, ""},
      {"header with a second number", "p af 3 4\n", "1: " + header, ""},
      {"header with another word", "p xx 3\n", "1: " + header, ""},
      {"header glued together", "pxxxx2\n", "1: expected the problem line \"p af <count>\"", ""},
      {"count with trailing junk", "p af 4x\n", "1: argument count '4x' is not a decimal number", ""},
      {"negative count", "p af -3\n", "1: argument count '-3' is not a decimal number", ""},
      {"signed count", "p af +3\n", "1: argument count '+3' is not a decimal number", ""},
      {"count above 32 bits", "p af 2147483648\n", "1: argument count too large (at most 2147483647 arguments)", ""},
      {"count beyond 64 bits", "p af 99999999999999999999999\n",
       "1: argument count too large (at most 2147483647 arguments)", ""},
      {"second header", "p af 2\np af 3\n", "2: a second problem line", ""},
      {"one number", "p af 3\n1\n", "2: " + attack, ""},
      {"three numbers", "p af 3\n1 2 3\n", "2: " + attack, ""},
      {"trailing comment", "p af 3\n1 2 # c\n", "2: " + attack, ""},
      {"signed number", "p af 3\n+1 2\n", "2: " + attack, ""},
      {"negative number", "p af 3\n-1 2\n", "2: " + attack, ""},
      {"letter", "p af 3\n1 a\n", "2: " + attack, ""},
      {"two CRs", "p af 3\n1 2\r\r\n", "2: unexpected byte 0x0D", ""},
      {"vertical tab", "p af 3\n1\v2\n", "2: unexpected byte 0x0B", ""},
      {"no-break space", "p af 3\n1 \xc2\xa0 2\n", "2: unexpected byte 0xC2", ""},
      {"NUL byte", std::string("p af 3\n1 2\n\0", 12), "3: unexpected byte 0x00", ""},
      {"byte-order mark", "\xef\xbb\xbfp af 2\n",
       "1: the file starts with a byte-order mark; expected the problem line \"p af <count>\"", ""},
      {"bad unterminated last line", "p af 3\r\n1 2\r\n# c\r\n3 x", "4: " + attack, ""},
      // A token quoted in a fault is cut to a readable length.
      {"a 10^6-digit argument", "p af 3\n" + std::string(1000000, '7') + " 2\n",
       "2: argument " + std::string(40, '7') + "...(1000000 bytes) out of range 1..3", ""},
      {"a long count with junk", "p af " + std::string(60, '1') + "x\n",
       "1: argument count '" + std::string(40, '1') + "...(61 bytes)' is not a decimal number", ""},
      // A comment may hold any byte; the first bad byte of another line ends the scan there.
      {"bytes of every kind in a comment", std::string("# \0\x01\xff\r x\n", 9) + "p af 1\n", "", "[1]"},
      {"a line of NULs", "p af 2\n" + std::string(5000, '\0') + "\n1 2\n", "2: unexpected byte 0x00", ""},
  };
}

}  // namespace testing_support
