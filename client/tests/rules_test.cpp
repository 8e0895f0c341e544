// The lobby's rule option tables, whole, and the texts that explain a
// choice.

#include <gtest/gtest.h>

#include <cmath>
#include <optional>
#include <string>
#include <vector>

#include "client/src/ui/rules.hpp"

namespace {

namespace rules = client::ui::rules;
using rules::Choice;
using rules::MapSize;
using rules::MapType;

// Expected contents of one table entry, with fields in brace order value, label, short_, emoji,
// badge, hint. So in the tables below the third slot is the short text, the fourth the emoji and
// the fifth the badge.
template <class T>
struct Row {
  T value;
  std::string label;
  // Each of these may be absent, and a nullopt here requires the table entry to lack it too. The
  // string_views point at the string literals written in each row.
  std::optional<std::string_view> short_, emoji, badge;
  std::string hint;
};

// Compares a whole table with the rows written out here.
template <class T>
void expect_table(const std::vector<Choice<T>>& table, const std::vector<Row<T>>& rows) {
  // An assert rather than an expect: it stops before the loop can index past the end of a shorter
  // table.
  ASSERT_EQ(table.size(), rows.size());
  for (std::size_t i = 0; i < rows.size(); ++i) {
    // Tags every failure inside this iteration with the expected row's label, so a mismatch names
    // the row it came from.
    SCOPED_TRACE(rows[i].label);
    EXPECT_EQ(table[i].value, rows[i].value);
    EXPECT_EQ(table[i].label, rows[i].label);
    EXPECT_EQ(table[i].short_, rows[i].short_);
    EXPECT_EQ(table[i].hint, rows[i].hint);
    EXPECT_EQ(table[i].emoji, rows[i].emoji);
    EXPECT_EQ(table[i].badge, rows[i].badge);
  }
}

// A short name for std::nullopt, so the rows line up in columns.
const std::nullopt_t NONE = std::nullopt;

// Ages take the values 1 to 8 as doubles. Only the Ancient Age has a hint of its own; every later
// age shares the wording built by `begins`.
TEST(RuleTables, Ages) {
  // Builds the hint shared by every age after the first, around the age's label.
  const auto begins = [](std::string age) {
    return "Everyone begins in the " + age +
           " Age, with its units, buildings and technologies already unlocked.";
  };
  expect_table<double>(
      rules::AGE_OPTIONS(),
      {
          {1, "Ancient", NONE, NONE, NONE, "Everyone starts from scratch in the Ancient Age."},
          {2, "Classical", NONE, NONE, NONE, begins("Classical")},
          {3, "Medieval", NONE, NONE, NONE, begins("Medieval")},
          {4, "Gunpowder", NONE, NONE, NONE, begins("Gunpowder")},
          {5, "Enlightenment", NONE, NONE, NONE, begins("Enlightenment")},
          {6, "Industrial", NONE, NONE, NONE, begins("Industrial")},
          {7, "Modern", NONE, NONE, NONE, begins("Modern")},
          {8, "Information", NONE, NONE, NONE, begins("Information")},
      });
  // Spells out one generated hint in full, so a fault in `begins` cannot pass unnoticed by
  // matching itself. Index 2 is the third row: Medieval, value 3.
  EXPECT_EQ(
      rules::AGE_OPTIONS()[2].hint,
      "Everyone begins in the Medieval Age, with its units, buildings and technologies already unlocked.");
}

// Speeds use the badge, the fifth slot, for their multiplier text and have no emoji. The values
// 0.5 to 2 are the multipliers themselves.
TEST(RuleTables, SpeedsAndStarts) {
  expect_table<double>(
      rules::SPEED_OPTIONS(),
      {
          {0.5, "Slow", NONE, NONE, "\xC2\xBD\xC3\x97", "Half speed: more time to think, and a longer game."},
          {1, "Normal", NONE, NONE, "1\xC3\x97", "The standard speed."},
          {1.5, "Fast", NONE, NONE, "1.5\xC3\x97",
           "Half as fast again: a quicker game with less time to think."},
          {2, "Very fast", NONE, NONE, "2\xC3\x97", "Double speed, for a short, frantic game."},
      });
  // The start position is a double choice: 0 for real-world starts, 1 for random ones.
  expect_table<double>(rules::START_OPTIONS(),
                       {
                           {0, "Real-world", NONE, NONE, NONE, "Each nation starts where it really is."},
                           {1, "Random", NONE, NONE, NONE, "Everyone starts somewhere new."},
                       });
}

// Reveal modes use the emoji, the fourth slot, and no badge.
TEST(RuleTables, Reveal) {
  using R = rules::RevealMode;
  expect_table<R>(rules::REVEAL_OPTIONS(),
                  {
                      {R::normal, "Fog of war", NONE, "\xF0\x9F\x8C\xAB\xEF\xB8\x8F", NONE,
                       "You only see what your own units and buildings can see."},
                      {R::explored, "Explored", NONE, "\xF0\x9F\xA7\xAD", NONE,
                       "The whole map is known, but enemies stay hidden in the fog until you see them."},
                      {R::revealed, "Revealed", NONE, "\xF0\x9F\x91\x81\xEF\xB8\x8F", NONE,
                       "Everything is visible all game, including enemy armies."},
                  });
}

TEST(RuleTables, Depletion) {
  // Whether resources run out is a 0/1 double choice, kept apart from the rate table below.
  expect_table<double>(
      rules::DEPLETE_OPTIONS(),
      {
          {0, "No", NONE, NONE, NONE, "Mines, oil wells, fishing grounds and forests never run out."},
          {1, "Yes", NONE, NONE, NONE,
           "Mines, oil wells, fishing grounds and forests run out; farms, wealth and knowledge never do. "
           "Expand, "
           "fight and trade for what is left."},
      });
  using D = rules::Depletion;
  // The rate table has only three rows; D::off is not among them, though depletion_label accepts
  // it further down.
  expect_table<D>(
      rules::DEPLETION_RATE_OPTIONS(),
      {
          {D::gradual, "Gradual", NONE, NONE, NONE,
           "Plenty of time: a fully worked mine, oil well or stretch of forest lasts about an hour."},
          {D::moderate, "Moderate", NONE, NONE, NONE,
           "About half an hour for a fully worked site at home; the rich fields last longer."},
          {D::fast, "Fast", NONE, NONE, NONE,
           "About a quarter of an hour at home: fight for the rich fields early. The map still holds "
           "enough for a whole game."},
      });
}

TEST(RuleTables, Resources) {
  using S = rules::StartingResources;
  // Only these rows fill the short text, the third slot. The S::max value carries the label
  // "Deathmatch", and its short text is the same word.
  expect_table<S>(rules::RESOURCE_OPTIONS(), {
                                                 {S::standard, "Standard", "Standard resources", NONE, NONE,
                                                  "A modest stockpile. You build up as you go."},
                                                 {S::high, "High", "High resources", NONE, NONE,
                                                  "A large stockpile for a quicker start."},
                                                 {S::max, "Deathmatch", "Deathmatch", NONE, NONE,
                                                  "A huge stockpile of everything: build an army at once."},
                                             });
}

TEST(RuleTables, Rebellions) {
  using R = rules::Rebellions;
  // Three levels. The hints give the approval thresholds the On and Fierce levels describe: 20%
  // and 30%.
  expect_table<R>(
      rules::REBELLION_OPTIONS(),
      {
          {R::off, "Off", NONE, NONE, NONE, "People never go hungry or rise up, and captives always work."},
          {R::on, "On", NONE, NONE, NONE,
           "People eat (a food a minute each beyond what your cities feed), judge how you rule them, and "
           "rise up when approval falls below 20%. Captives may refuse to work."},
          {R::fierce, "Fierce", NONE, NONE, NONE,
           "As On, but people rise below 30% approval and rebellions spread faster."},
      });
}

TEST(RuleTables, CapitalFall) {
  // 0 keeps the countdown described in its label; 1 is sudden death.
  expect_table<double>(rules::CAPITAL_FALL_OPTIONS(),
                       {
                           {0, "7 minute countdown", NONE, NONE, NONE,
                            "You have 7 minutes to retake the capital. A red timer shows how long is left."},
                           {1, "Sudden death", NONE, NONE, NONE,
                            "No countdown: the moment your capital is captured, your nation is conquered."},
                       });
}

TEST(RuleTables, Distribution) {
  using D = rules::Distribution;
  // Each distribution has an emoji and no badge or short text.
  expect_table<D>(
      rules::DISTRIBUTION_OPTIONS(),
      {
          {D::even, "Even", NONE, "\xE2\x9A\x96\xEF\xB8\x8F", NONE,
           "Metal and oil much the same everywhere: every nation has its own, and no region is richer "
           "than another."},
          {D::pockets, "Rich pockets", NONE, "\xF0\x9F\x92\x8E", NONE,
           "Some everywhere, every nation with its own oil, but far more in a few rich regions between "
           "the nations: worth expanding, trading or fighting for."},
          {D::clustered, "Concentrated", NONE, "\xF0\x9F\x9B\xA2\xEF\xB8\x8F", NONE,
           "Nearly all the metal and oil in a few contested fields, and no oil at home: what you lack you "
           "must trade for or take."},
      });
}

TEST(RuleTables, VictoryRules) {
  // Victory rules are four strings each, in brace order, starting with a camel-case key such as
  // "capitalFall" that differs from the shown label.
  const std::vector<rules::VictoryRule> expected = {
      {"conquest", "Conquest", "\xE2\x9A\x94\xEF\xB8\x8F",
       "Be the last team standing: every rival has lost all their cities."},
      {"territory", "Territory", "\xF0\x9F\x97\xBA\xEF\xB8\x8F", "Hold 70% of all the land for 2 minutes."},
      {"wonder", "Wonders", "\xF0\x9F\x8F\x9B\xEF\xB8\x8F",
       "Own 20 wonder points' worth of Wonders for 2 minutes."},
      {"capitalFall", "Capital Siege", "\xF0\x9F\x91\x91",
       "Applies to everyone, you included: when a capital is captured its owner must retake it in time or "
       "the "
       "whole nation is conquered."},
  };
  // Compares the whole vector at once, which relies on VictoryRule's equality operator.
  EXPECT_EQ(rules::VICTORY_RULES(), expected);
}

TEST(RuleTexts, CrowdAndSpeed) {
  // The player count is a double, so fractional counts such as 6.5 are tried as well.
  struct Crowd {
    MapSize size;
    double players;
    std::optional<std::string> hint;
  };
  // No hint is expected while the count fits the size (Tiny 4, Large 8, Gigantic 24). Past that,
  // the suggested size grows with the count: Tiny with 5 suggests Small and with 7 suggests
  // Medium. Gigantic is the highest suggestion, even for 30 players on Huge. The count is printed
  // as given, so 6.5 stays "6.5".
  const std::vector<Crowd> crowds = {
      {MapSize::tiny, 4, std::nullopt},
      {MapSize::tiny, 5,
       "5 players on a Tiny map start close together. Small or bigger gives everyone room."},
      {MapSize::tiny, 7,
       "7 players on a Tiny map start close together. Medium or bigger gives everyone room."},
      {MapSize::large, 8, std::nullopt},
      {MapSize::large, 9,
       "9 players on a Large map start close together. Gigantic or bigger gives everyone room."},
      {MapSize::huge, 30,
       "30 players on a Huge map start close together. Gigantic or bigger gives everyone room."},
      {MapSize::gigantic, 24, std::nullopt},
      {MapSize::small, 6.5,
       "6.5 players on a Small map start close together. Medium or bigger gives everyone room."},
  };
  // Streams the player count so a failing case can be identified.
  for (const auto& c : crowds) EXPECT_EQ(rules::crowd_hint(c.size, c.players), c.hint) << c.players;

  // Only 1 gets a word. Every other value gets a number followed by the same suffix: 0.5 has a
  // form of its own, 1.25 keeps both decimals, 2 and 3 show no decimals, and NaN is printed as
  // "NaN".
  EXPECT_EQ(rules::speed_name(1), "Normal speed");
  EXPECT_EQ(rules::speed_name(0.5), "\xC2\xBD\xC3\x97 speed");
  EXPECT_EQ(rules::speed_name(1.25), "1.25\xC3\x97 speed");
  EXPECT_EQ(rules::speed_name(3), "3\xC3\x97 speed");
  EXPECT_EQ(rules::speed_name(2), "2\xC3\x97 speed");
  EXPECT_EQ(rules::speed_name(NAN), "NaN\xC3\x97 speed");
}

TEST(RuleTexts, TeamsAndSeats) {
  // Expected counts: teams {0,0,5} with 2 players give 6. An empty team list gives 24 for 30
  // players and 2 for 1 player, so the result stays between 2 and 24 there.
  EXPECT_EQ(rules::team_count({0, 0, 5}, 2), 6);
  EXPECT_EQ(rules::team_count({}, 30), 24);
  EXPECT_EQ(rules::team_count({}, 1), 2);
  // A NaN among the teams or as the player count makes the result NaN.
  EXPECT_TRUE(std::isnan(rules::team_count({0}, NAN)));
  EXPECT_TRUE(std::isnan(rules::team_count({NAN}, 2)));

  // World maps offer seats 2 to 12, which is 11 entries; every other type offers 2 to 8, which is
  // 7 entries. Each label is the seat count written as an integer.
  for (const MapType t : data::map::terrain::ALL_MAP_TYPES) {
    const auto seats = rules::seat_counts(t);
    const double last = t == MapType::world ? 12 : 8;
    ASSERT_EQ(seats.size(), static_cast<std::size_t>(last - 1));
    EXPECT_EQ(seats.front(), (std::pair<double, std::string>{2, "2"}));
    EXPECT_EQ(seats.back(), (std::pair<double, std::string>{last, std::to_string(static_cast<int>(last))}));
  }

  struct Summary {
    std::vector<double> teams;
    std::string text;
  };
  // Fewer than two players give no text. All-distinct teams read as a free for all and all-equal
  // teams as one team. NaN entries group together, so {NaN,NaN,1} counts as 2 teams. -0.0 equals
  // 0, so {0,-0.0} is one team.
  const std::vector<Summary> summaries = {
      {{}, ""},
      {{1}, ""},
      {{0, 1}, "Free for all"},
      {{0, 0}, "One team"},
      {{0, 0, 1, 2}, "3 teams"},
      {{NAN, NAN, 1}, "2 teams"},
      {{NAN, NAN}, "One team"},
      {{NAN, 1}, "Free for all"},
      {{0, -0.0}, "One team"},
  };
  // Streams the team list's length to tell the cases apart on failure.
  for (const auto& s : summaries) EXPECT_EQ(rules::team_summary(s.teams), s.text) << s.teams.size();
}

TEST(RuleTexts, Pace) {
  // The ending of the Auto hint when the map itself explains the choice of Epic.
  const std::string later = ", so there is more time to meet your neighbours before the ages move on.";
  // The ending of the Auto hint on every other map, naming the map kinds that get Epic.
  const std::string here =
      " on this map. On the World and on Huge maps it is Epic, so there is more time to meet your "
      "neighbours.";
  struct Case {
    MapType type;
    std::optional<MapSize> size;
    std::string auto_hint;
  };
  // The World, whether sized or not, and any Huge map take Epic, and their hint names the reason.
  // A Gigantic continental map is also Epic but uses the general wording. Large and unsized lakes
  // maps get Standard.
  const std::vector<Case> cases = {
      {MapType::highlands, MapSize::huge, "Epic on a Huge map" + later},
      {MapType::world, MapSize::tiny, "Epic on the World" + later},
      {MapType::world, std::nullopt, "Epic on the World" + later},
      {MapType::continental, MapSize::gigantic, "Epic" + here},
      {MapType::continental, MapSize::large, "Standard" + here},
      {MapType::lakes, std::nullopt, "Standard" + here},
  };
  for (const auto& c : cases) {
    const auto rows = rules::pace_options(c.type, c.size);
    using P = rules::Pace;
    // Always four rows in a fixed order; only row 0's hint depends on the map.
    ASSERT_EQ(rows.size(), 4u);
    // Designated initializers leave short_, emoji and badge at their defaults, so the returned
    // rows must carry the defaults there too.
    EXPECT_EQ(rows[0], (Choice<P>{.value = P::auto_, .label = "Auto", .hint = c.auto_hint}));
    EXPECT_EQ(rows[1], (Choice<P>{.value = P::standard,
                                  .label = "Standard",
                                  .hint = "Age advances cost and take their usual time."}));
    EXPECT_EQ(rows[2],
              (Choice<P>{.value = P::epic,
                         .label = "Epic",
                         .hint = "Age advances cost and take twice as much, so each age lasts longer."}));
    EXPECT_EQ(
        rows[3],
        (Choice<P>{.value = P::marathon,
                   .label = "Marathon",
                   .hint = "Age advances cost and take three times as much: a long game through the ages."}));
  }
}

TEST(RuleTexts, SizesAndLabels) {
  // On the World map the size is ignored: every size gets the same name.
  for (const MapSize s : data::map::terrain::ALL_MAP_SIZES)
    EXPECT_EQ(rules::map_size_name(MapType::world, s), "Massive");
  EXPECT_EQ(rules::map_size_name(MapType::continental, MapSize::large), "Large");
  // Only the hint is set here, so the label and blurb defaults must equal what auto_size_card
  // returns; the next two lines pin those values. The literal is split after the escape because a
  // hex escape would otherwise swallow the following digits "224".
  EXPECT_EQ(rules::auto_size_card(MapSize::medium),
            (rules::AutoSizeCard{.hint = "Chosen from the number of players: medium (224\xC3\x97"
                                         "224 tiles)."}));
  EXPECT_EQ(rules::auto_size_card(MapSize::tiny).label, "Auto");
  EXPECT_EQ(rules::auto_size_card(MapSize::tiny).blurb, "Fits the number of players");
  // A full card for Tiny: 96 by 96 tiles, carrying its own size value back.
  EXPECT_EQ(rules::size_card(MapSize::tiny), (rules::SizeCard{.label = "Tiny",
                                                              .blurb = "Quick games \xC2\xB7 up to 4 players",
                                                              .tiles_w = 96,
                                                              .tiles_h = 96,
                                                              .size = MapSize::tiny}));
  EXPECT_EQ(rules::size_card(MapSize::gigantic).blurb,
            "Vast games for many nations, the size of the World twice over \xC2\xB7 up to 24 players");
  // Gigantic is 1528 tiles wide.
  EXPECT_EQ(rules::size_card(MapSize::gigantic).tiles_w, 1528);

  using D = rules::Depletion;
  // No setting, or depletion off, gives no label; each rate is named in parentheses.
  EXPECT_EQ(rules::depletion_label(std::nullopt), std::nullopt);
  EXPECT_EQ(rules::depletion_label(D::off), std::nullopt);
  EXPECT_EQ(rules::depletion_label(D::gradual), "Resources deplete (gradual)");
  EXPECT_EQ(rules::depletion_label(D::moderate), "Resources deplete (moderate)");
  EXPECT_EQ(rules::depletion_label(D::fast), "Resources deplete (fast)");
  using R = rules::Distribution;
  EXPECT_EQ(rules::distribution_label(std::nullopt), std::nullopt);
  // Like an absent setting, pockets produces no label. Clustered is worded "concentrated",
  // matching its table label.
  EXPECT_EQ(rules::distribution_label(R::pockets), std::nullopt);
  EXPECT_EQ(rules::distribution_label(R::even), "Resources: even");
  EXPECT_EQ(rules::distribution_label(R::clustered), "Resources: concentrated");

  // Starts from the default settings; each following line changes one flag and checks the result.
  rules::VictorySettings v;
  v.territory = v.wonder = false;
  v.conquest = false;  // not consulted
  // Conquest is listed even with its flag cleared. The order stays Conquest, Territory, Wonders,
  // whatever order the flags are set in.
  EXPECT_EQ(rules::win_rules(v), (std::vector<std::string>{"Conquest"}));
  // The text joins the list from win_rules with the separator shown in the lines below.
  EXPECT_EQ(rules::wins_text(v), "Conquest");
  v.wonder = true;
  EXPECT_EQ(rules::wins_text(v), "Conquest \xC2\xB7 Wonders");
  v.territory = true;
  EXPECT_EQ(rules::win_rules(v), (std::vector<std::string>{"Conquest", "Territory", "Wonders"}));
  EXPECT_EQ(rules::wins_text(v), "Conquest \xC2\xB7 Territory \xC2\xB7 Wonders");
}

}  // namespace
