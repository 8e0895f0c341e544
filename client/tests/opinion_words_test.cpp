// Another nation's reasons and attitude, in words and colour.

#include <gtest/gtest.h>

#include <cmath>
#include <optional>
#include <string>
#include <vector>

#include "client/src/ui/hud/opinion_words.hpp"

namespace {

namespace ow = client::ui::hud::opinion_words;
using core::net::protocol::OpinionReason;

// A known kind picks a fixed phrase and fills in the detail; an unknown kind (matched
// case-sensitively) comes back as it is, and its detail is dropped. For "plot", "their land"
// follows only a detail that ends in the word "in", so "inside" gets none.
TEST(OpinionWords, MemoryWords) {
  struct Case {
    std::string kind;
    std::optional<std::string> detail;
    std::string expected;
  };
  // The last case keeps its NUL only because both lengths are given: 13 is the nine bytes of "you
  // took " plus the detail's four, and the braces are copied rather than read as placeholders.
  const std::vector<Case> cases = {
      {"plot", std::nullopt, "you were caught plotting against them"},
      {"plot", "spreading lies in", "you were caught spreading lies in their land"},
      {"plot", "in", "you were caught in their land"},
      {"plot", "inside", "you were caught inside"},
      {"city", std::nullopt, "you took one of their cities"},
      {"city", "Rome", "you took Rome"},
      {"ceded", std::nullopt, "you gave them a city"},
      {"ourEnemy", std::nullopt, "you struck at their enemy, their enemy"},
      {"ourFriend", "the Greeks", "you struck at the Greeks, their friend"},
      {"recognized", std::nullopt, "you recognized a breakaway"},
      {"war", "ignored", "you declared war on them"},
      {"shootOrders", std::nullopt, "you ordered your soldiers to shoot civilians"},
      {"War", std::nullopt, "War"},
      {"haggle", "x", "haggle"},
      {"", std::nullopt, ""},
      {"city", std::string("\0{}\n", 4), std::string("you took \0{}\n", 13)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.kind);
    EXPECT_EQ(ow::memory_words(c.kind, c.detail), c.expected);
  }
}

TEST(OpinionWords, AttitudeLine) {
  struct Case {
    double score;
    std::string line, colour;
  };
  // The bands, from the cases: -50 and below Hateful, -49.9 to -20 Hostile, -19 Wary, -5 to 9.99
  // Neutral, 10 to 34.9 Cordial, 35 and up Friendly. NaN and infinity land on Friendly. Wary and
  // Neutral share one colour, as do Cordial and Friendly.
  const std::vector<Case> cases = {
      {-50, "Hateful", "#f2b3a8"},  {-1e308, "Hateful", "#f2b3a8"}, {-49.9, "Hostile", "#e0a53b"},
      {-20, "Hostile", "#e0a53b"},  {-19, "Wary", "#857b66"},       {-5, "Neutral", "#857b66"},
      {9.99, "Neutral", "#857b66"}, {10, "Cordial", "#6db04b"},     {34.9, "Cordial", "#6db04b"},
      {35, "Friendly", "#6db04b"},  {NAN, "Friendly", "#6db04b"},   {INFINITY, "Friendly", "#6db04b"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.score);
    EXPECT_EQ(ow::attitude_line({}, c.score), (ow::Attitude{c.line, c.colour}));
  }
  const std::vector<OpinionReason> reasons = {{.key = "war", .value = -40},
                                              {.key = "city", .value = -10, .detail = "Rome"}};
  // The band label comes first, then each reason's words in the given order, joined by "; ". Label
  // and colour follow the score that is passed in, not the reasons' values.
  EXPECT_EQ(ow::attitude_line(reasons, -30),
            (ow::Attitude{"Hostile: you declared war on them; you took Rome", "#e0a53b"}));
}

}  // namespace
