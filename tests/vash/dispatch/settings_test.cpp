// Conversion of the dispatch's options into search settings.
#include <gtest/gtest.h>

#include <climits>
#include <string>
#include <vector>

#include "dispatch/search_settings.h"

namespace {

using namespace vash;

TEST(SearchSettings, DefaultsWhenAbsent) {
  SearchSettings s;
  // A stale value is planted so that the 2 expected below proves the reader writes its defaults
  // rather than leaving the field alone.
  s.sort_mode = 99;
  // An empty string means success; anything else is the error text. N is 100 here, yet the default
  // limit must stay -1 and not become -10.
  ASSERT_EQ(read_search_settings({{"-f", "x.i23"}}, 100, s), "");
  EXPECT_EQ(s.sort_mode, 2);
  EXPECT_EQ(s.queue_mode, 2);
  EXPECT_EQ(s.level_mode, 0);
  EXPECT_EQ(s.search_mode, 0);
  EXPECT_EQ(s.step_limit, -1);
  EXPECT_FALSE(s.limit_given);
  EXPECT_FALSE(s.time_limit_given);
  // The default is stored even though time_limit_given is false, so the value alone does not tell
  // whether the option was given.
  EXPECT_EQ(s.time_limit, 60);
  EXPECT_FALSE(s.iterative_deepening);
}

// Words match exactly and in lower case. An unknown or empty word is no error but gives 0, which
// differs from the 2 of an absent option.
TEST(SearchSettings, OrderWords) {
  const std::vector<std::pair<std::string, int32_t>> modes = {
      {"asc_in", 1}, {"desc_in", 2}, {"asc_out", 3}, {"desc_out", 4}, {"DESC_IN", 0}, {"", 0}, {"asc", 0}};
  for (const auto& [word, mode] : modes) {
    SearchSettings s;
    ASSERT_EQ(read_search_settings({{"-sd", word}, {"-sm", word}}, 4, s), "");
    EXPECT_EQ(s.sort_mode, mode) << word;
    EXPECT_EQ(s.queue_mode, mode) << word;
  }
  // The level option knows only the bare directions, so "asc_in", valid for the other two options,
  // gives 0 here.
  const std::vector<std::pair<std::string, int32_t>> levels = {{"asc", 1}, {"desc", 2}, {"asc_in", 0}, {"", 0}};
  for (const auto& [word, level] : levels) {
    SearchSettings s;
    ASSERT_EQ(read_search_settings({{"-sdl", word}}, 4, s), "");
    EXPECT_EQ(s.level_mode, level) << word;
  }
}

TEST(SearchSettings, IntegerConversions) {
  struct Case {
    Options options;
    int32_t n;
    int32_t search_mode, step_limit;
    bool deepening;
  };
  // In mode 0 the limit is multiplied by sqrt(N): 10 at N = 100 becomes 100, and -3 at N = 2 is
  // -4.24, cut to -4. The value -1 is exempt because it marks the absence of a budget. 2000000000
  // fits an int but becomes 20000000000 at N = 100, hence the saturation.
  const std::vector<Case> cases = {
      {{{"-limit", "10"}}, 100, 0, 100, false},  // scaled by sqrt(N) in search mode 0
      {{{"-limit", "10"}, {"-mode", "1"}}, 100, 1, 10, false},
      {{{"-limit", "3"}}, 2, 0, 4, false},  // 3 * 1.414.. truncated
      {{{"-limit", "-3"}}, 2, 0, -4, false},  // truncated toward zero
      {{{"-limit", "-1"}}, 1, 0, -1, false},
      {{{"-limit", "-1"}}, 100, 0, -1, false},  // the default given: no budget, not -10
      {{{"-limit", "-1"}, {"-sound", "1"}, {"-mode", "1"}}, 100, 1, -1, false},
      {{{"-limit", "0"}}, 1000, 0, 0, false},
      {{{"-limit", " +7xyz"}, {"-mode", "0"}}, 1, 0, 7, false},  // white space, sign, trailing text
      {{{"-limit", "2000000000"}}, 100, 0, INT32_MAX, false},      // saturates instead of wrapping
      {{{"-limit", "-2000000000"}}, 100, 0, INT32_MIN, false},
      {{{"-mode", "-2"}, {"-idfs", "5"}}, 10, -2, -1, true},
      {{{"-idfs", "0"}}, 10, 0, -1, false},
  };
  for (const Case& c : cases) {
    SearchSettings s;
    ASSERT_EQ(read_search_settings(c.options, c.n, s), "");
    // This holds for the whole table because no other limit in it scales to -1.
    EXPECT_EQ(s.limit_given, s.step_limit != -1);  // explicit -1 is the same as absent
    EXPECT_EQ(s.search_mode, c.search_mode);
    EXPECT_EQ(s.step_limit, c.step_limit) << c.options.begin()->second << " n " << c.n;
    EXPECT_EQ(s.iterative_deepening, c.deepening);
  }
}

// The longest leading number counts, so " 12s" is 12 and "1e1" is 10. Negative values are accepted
// and kept: "-3" stays -3.
TEST(SearchSettings, TimeLimitIsADecimalNumberOfSeconds) {
  const std::vector<std::pair<std::string, double>> cases = {
      {"10", 10},   {"0.5", 0.5}, {"1.9", 1.9}, {".25", 0.25}, {"2.", 2},       {" 12s", 12},
      {"+3", 3},    {"-3", -3},   {"0", 0},     {"1e1", 10},   {"99999999999", 99999999999.0}};
  for (const auto& [text, seconds] : cases) {
    SearchSettings s;
    ASSERT_EQ(read_search_settings({{"-time-limit", text}}, 4, s), "") << text;
    EXPECT_TRUE(s.time_limit_given);
    EXPECT_DOUBLE_EQ(s.time_limit, seconds) << text;
  }
  // No number in it: an error naming the value and the option, never 0 s.
  for (const std::string text : {"x", "", " ", "-", ".", "soon", "inf", "nan", "0x10", "-.e"}) {
    SearchSettings s;
    // "inf", "nan" and "0x10" are in the list because strtod would accept them, while this option
    // must not.
    EXPECT_EQ(read_search_settings({{"-time-limit", text}}, 4, s),
              "invalid value '" + text + "' for option -time-limit: expected a number of seconds");
  }
}

// Invalid means no digits were found; out of range means the number does not fit an int.
// 2147483648 is one above the maximum, so it fails in the conversion, before any scaling could
// saturate it.
TEST(SearchSettings, FailedConversionsNameStoiAndTheOption) {
  const std::vector<std::pair<Options, std::string>> cases = {
      {{{"-mode", "x"}}, "stoi: invalid value 'x' for option -mode"},
      {{{"-limit", ""}}, "stoi: invalid value '' for option -limit"},
      {{{"-idfs", "-"}}, "stoi: invalid value '-' for option -idfs"},
      {{{"-limit", "2147483648"}}, "stoi: value '2147483648' out of range for option -limit"},
      {{{"-mode", "-99999999999999999999"}}, "stoi: value '-99999999999999999999' out of range for option -mode"},
      // Read in table order: -mode before -limit before -idfs.
      {{{"-idfs", "q"}, {"-limit", "l"}, {"-mode", "m"}}, "stoi: invalid value 'm' for option -mode"},
      {{{"-idfs", "q"}, {"-limit", "l"}}, "stoi: invalid value 'l' for option -limit"},
  };
  // Only the first failure is reported, and the order of reading decides which, not the order in
  // which the options are listed.
  for (const auto& [options, error] : cases) {
    SearchSettings s;
    EXPECT_EQ(read_search_settings(options, 4, s), error);
  }
}

}  // namespace
