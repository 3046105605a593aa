// The number form of the -v timing fields: plain positional decimal, the
// fewest digits that read back as the same float, no exponent, no ".0".
#include <gtest/gtest.h>

#include <string>

#include "cli/format.h"

namespace {

TEST(NorraFormat, TimingFieldsArePlainShortestDecimals) {
  struct Case {
    float seconds;
    const char* field;
  };
  const Case cases[] = {
      {0.0f, "0;"},
      {-0.0f, "0;"},                       // a negative zero must not print "-0"
      {-0.25f, "0;"},                      // a clock difference below zero counts as zero
      {static_cast<float>(12) / 1000.0f, "0.012;"},
      {static_cast<float>(1500) / 1000.0f, "1.5;"},
      {static_cast<float>(1000) / 1000.0f, "1;"},
      {static_cast<float>(3) / 1000000.0f, "0.000003;"},  // would be 3e-06 in shortest general form
      {static_cast<float>(1234567) / 1000000.0f, "1.234567;"},
      {123456789.0f, "123456792;"},        // large values keep positional form
  };
  for (const Case& c : cases) {
    std::string line = "x";
    append_seconds(line, c.seconds);
    EXPECT_EQ(line, std::string("x") + c.field) << c.seconds;
  }
}

}  // namespace
