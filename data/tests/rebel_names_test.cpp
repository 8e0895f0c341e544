/*
 * Checks the rebel naming rules by feeding them a scripted draw source, so every random choice is
 * fixed and the number of draws each call takes can be asserted. Draws returns its values in
 * order, and parts_for fills a NameParts for a nation with the place always Milan. Each test sets
 * age, government, compass or upland before calling pick, movement_name, cause_forms or
 * breakaway_name. Expectations cover the country text, whether it takes the article, the people
 * and adjective forms, and the exact draw count.
 */
#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "data/src/data/rebel_names.hpp"

namespace rebel_names_test {

namespace rn = data::data::rebel_names;

using Forms = std::vector<std::string>;

namespace {

// Hands out the given values in turn and counts what was taken.
struct Draws {
  std::vector<double> values;
  std::size_t taken = 0;
  // The returned function captures this, so the Draws must outlive it and must not be copied or
  // moved once fn has been called.
  std::function<double()> fn() {
    return [this] {
      // A request beyond the scripted values records a failure and returns 0.0, so the rest of the
      // case still runs.
      if (taken >= values.size()) {
        ADD_FAILURE() << "more draws than expected";
        return 0.0;
      }
      return values[taken++];
    };
  }
};

// Only the name fields and the draw source are set here. Age, government, compass and upland keep
// their NameParts values until a test assigns them, and names built from the place read Milan.
rn::NameParts parts_for(const char* nation, const char* root, const char* people, const char* adjective,
                        Draws& d) {
  rn::NameParts p;
  p.nation = nation;
  p.root = root;
  p.people = people;
  p.adjective = adjective;
  p.place = "Milan";
  p.draw = d.fn();
  return p;
}

void expect_names(const rn::NationNames& n, const std::string& country, bool the, const std::string& people,
                  const std::string& adjective) {
  EXPECT_EQ(n.country, country);
  EXPECT_EQ(n.the, the);
  EXPECT_EQ(n.people, people);
  EXPECT_EQ(n.adjective, adjective);
}

}  // namespace

TEST(RebelNames, PickTakesOneDrawAndStaysInside) {
  const Forms list{"a", "b", "c"};
  struct Case {
    double r;
    const char* out;
  } cases[] = {{0.0, "a"}, {0.34, "b"}, {0.999, "c"}, {1.0, "a"}, {-0.5, "a"}};
  for (const Case& c : cases) {
    Draws d{{c.r}};
    EXPECT_EQ(rn::pick(list, d.fn()), c.out) << c.r;
    EXPECT_EQ(d.taken, 1u);
  }
}

TEST(RebelNames, MovementLiberationTakesNoDraw) {
  Draws d;
  auto p = parts_for("germans", "Germany", "Germans", "German", d);
  // Liberation with an origin names the movement after the origin's adjective, Polish, not the
  // nation's, and takes no draw.
  expect_names(rn::movement_name(p, true, "Polish"), "Polish Resistance", true, "Polish partisans", "Polish");
  EXPECT_EQ(d.taken, 0u);
}

TEST(RebelNames, MovementByAgeBandTakesOneDraw) {
  struct Case {
    double age;
    double r;
    std::optional<rn::Compass> compass;
    bool liberation;
    std::optional<std::string_view> origin;
    const char* country;
  } cases[] = {
      {1, 0.0, {}, false, {}, "Free Men of Italy"},
      {2, 0.5, {}, false, {}, "Brotherhood of Milan"},
      {2, 0.9, {}, true, "", "Sworn Band of Milan"},  // liberation with an empty origin falls back
      {1, 0.1, {}, true, std::nullopt, "Free Men of Italy"},
      {3, 0.0, {}, false, {}, "League of Milan"},
      {3, 0.5, {}, false, {}, "Peasants' Army"},
      {3, 0.7, {}, false, {}, "Brotherhood of Italy"},
      {4, 0.0, {}, false, {}, "Sons of Liberty"},
      {5, 0.4, {}, false, {}, "Committee of Public Safety"},
      {5, 0.7, {}, false, {}, "Patriots of Milan"},
      {6, 0.0, {}, false, {}, "Italian Liberation Front"},
      {7, 0.3, {}, false, {}, "Popular Front"},
      {8, 0.6, {}, false, {}, "Red Banner"},
      {8, 0.9, rn::Compass::North, false, {}, "Northern Resistance"},
      {8, 0.9, rn::Compass::West, false, {}, "Western Resistance"},
      {8, 0.9, {}, false, {}, "Resistance"},
  };
  // Every movement name takes the article and uses rebels and rebel as its people and adjective.
  // Only the country text varies with age, draw, compass and origin.
  for (const Case& c : cases) {
    Draws d{{c.r}};
    auto p = parts_for("italians", "Italy", "Italians", "Italian", d);
    p.age = c.age;
    // At age 8 a draw of 0.9 gives the resistance name. It carries the compass word when one is
    // set (North gives Northern) and is bare otherwise.
    p.compass = c.compass;
    expect_names(rn::movement_name(p, c.liberation, c.origin), c.country, true, "rebels", "rebel");
    EXPECT_EQ(d.taken, 1u) << c.country;
  }
}

TEST(RebelNames, FormsAndCauses) {
  // forms_of gives the state forms for an age; ages 1 and 3 are pinned entry by entry, age 6 only
  // by count.
  EXPECT_EQ(rn::forms_of(1), (Forms{"Kingdom", "League", "Free City"}));
  EXPECT_EQ(rn::forms_of(3), (Forms{"Principality", "Commune", "League", "Duchy"}));
  EXPECT_EQ(rn::forms_of(6).size(), 5u);
  struct Case {
    double age;
    std::optional<std::string_view> government;
    Forms out;
  } cases[] = {
      {3, "despotism", {"Commune", "Free City"}},
      {5, "monarchy", {"United Provinces", "Confederation", "Free State", "Republic", "Commonwealth"}},
      {1, "despotism", {"Free City", "Free City"}},
      {6,
       "despotism",
       {"People's Republic", "Democratic Republic", "Free Territory", "Federal Republic", "Commonwealth"}},
      {3, "democracy", {"Kingdom", "Holy League", "Principality"}},
      {4, "republic", {"Kingdom", "Dominion", "Holy Kingdom"}},
      {6, "socialism", {"Democratic Republic", "Federal Republic", "Free Territory"}},
      {5, "socialism", {"United Provinces", "Confederation", "Free State", "Republic"}},
      {8, "capitalism", {"People's Republic", "Workers' Republic", "Commune"}},
      {5, "capitalism", {"United Provinces", "Confederation", "Free State", "Republic"}},
      {2, std::nullopt, {"Kingdom", "League", "Free City"}},
      {2, "", {"Kingdom", "League", "Free City"}},
  };
  // cause_forms reshapes the age's forms by government. A missing or empty government leaves them
  // unchanged, and repeats such as Free City twice at age 1 under despotism are kept.
  for (const Case& c : cases) {
    EXPECT_EQ(rn::cause_forms(rn::forms_of(c.age), c.government, c.age), c.out)
        << c.age << " " << c.government.value_or("(none)");
  }
}

// Draws are taken in order: the first picks the form (for Korea 0.0 gives Kingdom, 0.5 Dominion),
// the second picks the make by weight, and a third, when listed, picks within the make. For Korea
// the weights total 3.0, so 2/3 scales to 2.0 and still picks root, while 0.67 scales to 2.01 and
// picks place.
TEST(RebelNames, BreakawayMakes) {
  struct Case {
    const char* label;
    const char* nation;
    const char* root;
    const char* people;
    const char* adjective;
    // With free, root and place the weights total 4.5. A draw of 0.1 scales to 0.45 and picks
    // free, 0.99 scales to 4.455 and picks place, and 1.0000001, past the total, still picks the
    // last make.
    double age;
    std::optional<std::string_view> government;
    // For Italy at age 5 the weights total 9.0. A second draw of 0.3 scales to 2.7, inside the
    // compass band from 1.5 to 4.5, and the third draw then gives the short name at 0.2 and the
    // long name at 0.5.
    std::optional<rn::Compass> compass;
    // For Italy at age 2 the upland weights total 6.5, so 0.4 scales to 2.6, inside the upper band
    // from 1.5 to 3.5.
    bool upland;
    // Exactly these values are handed out, and the loop asserts that all of them were taken.
    std::vector<double> draws;
    const char* country;
    // False where the name stands without the article, as for the short compass and upland names
    // and Upper Canada.
    bool the;
    const char* out_people;
    const char* out_adjective;
  } cases[] = {
      // Only form of root (2.0) and form of place (1.0) are offered.
      {"koreans root",
       "koreans",
       "Korea",
       "Koreans",
       "Korean",
       5,
       "republic",
       rn::Compass::North,
       false,
       {0.0, 2.0 / 3.0},
       "Kingdom of Korea",
       true,
       "Koreans",
       "Korean"},
      {"koreans place",
       "koreans",
       "Korea",
       "Koreans",
       "Korean",
       5,
       "republic",
       rn::Compass::North,
       false,
       {0.5, 0.67},
       "Dominion of Milan",
       true,
       "Koreans",
       "Korean"},
      // historical 1.5, states 3.0, root 2.0, place 1.0.
      {"american states",
       "americans",
       "America",
       "Americans",
       "American",
       6,
       "democracy",
       rn::Compass::South,
       false,
       {0.0, 0.4},
       "Southern States of America",
       true,
       "Southerners",
       "Southern"},
      {"american history",
       "americans",
       "America",
       "Americans",
       "American",
       6,
       "democracy",
       rn::Compass::South,
       false,
       {0.0, 0.1, 0.5},
       "Republic of Texas",
       true,
       "Texians",
       "Texian"},
      {"orange free state",
       "southafricans",
       "South Africa",
       "South Africans",
       "South African",
       4,
       std::nullopt,
       std::nullopt,
       false,
       {0.0, 0.0, 0.0},
       "Orange Free State",
       true,
       "Free Staters",
       "Free State"},
      {"upper canada",
       "canadians",
       "Canada",
       "Canadians",
       "Canadian",
       4,
       "democracy",
       std::nullopt,
       false,
       {0.0, 0.0, 0.0},
       "Upper Canada",
       false,
       "Upper Canadians",
       "Upper Canadian"},
      // historical 1.5, compass 3.0, free 1.5, root 2.0, place 1.0; the form is Republic.
      {"compass short",
       "italians",
       "Italy",
       "Italians",
       "Italian",
       5,
       "despotism",
       rn::Compass::North,
       false,
       {0.7, 0.3, 0.2},
       "North Italy",
       false,
       "North Italians",
       "North Italian"},
      {"compass long",
       "italians",
       "Italy",
       "Italians",
       "Italian",
       5,
       "despotism",
       rn::Compass::North,
       false,
       {0.7, 0.3, 0.5},
       "Republic of North Italy",
       true,
       "North Italians",
       "North Italian"},
      // historical 1.5, upper 2.0, root 2.0, place 1.0.
      {"upper long",
       "italians",
       "Italy",
       "Italians",
       "Italian",
       2,
       "republic",
       std::nullopt,
       true,
       {0.0, 0.4, 0.9},
       "Kingdom of Upper Italy",
       true,
       "Upper Italians",
       "Upper Italian"},
      {"upper short",
       "italians",
       "Italy",
       "Italians",
       "Italian",
       2,
       "republic",
       std::nullopt,
       true,
       {0.0, 0.4, 0.1},
       "Upper Italy",
       false,
       "Upper Italians",
       "Upper Italian"},
      // free 1.5, root 2.0, place 1.0.
      {"free",
       "germans",
       "Germany",
       "Germans",
       "German",
       1,
       std::nullopt,
       std::nullopt,
       false,
       {0.0, 0.1},
       "Free Germany",
       false,
       "Free Germans",
       "Free German"},
      {"form of place",
       "germans",
       "Germany",
       "Germans",
       "German",
       1,
       std::nullopt,
       std::nullopt,
       false,
       {0.5, 0.99},
       "League of Milan",
       true,
       "Germans",
       "German"},
      {"rounding falls to the last",
       "germans",
       "Germany",
       "Germans",
       "German",
       1,
       "socialism",
       std::nullopt,
       false,
       {0.0, 1.0000001},
       "Kingdom of Milan",
       true,
       "Germans",
       "German"},
      // Vietnamese risings get no compass make.
      {"no compass make",
       "vietnamese",
       "Vietnam",
       "Vietnamese",
       "Vietnamese",
       6,
       "capitalism",
       rn::Compass::East,
       false,
       {0.0, 0.0},
       "People's Republic of Vietnam",
       true,
       "Vietnamese",
       "Vietnamese"},
  };
  // SCOPED_TRACE tags failures with the case label. The draw count check fails if a rule reads
  // more or fewer values than were scripted.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    Draws d{c.draws};
    auto p = parts_for(c.nation, c.root, c.people, c.adjective, d);
    p.age = c.age;
    p.government = c.government;
    p.compass = c.compass;
    p.upland = c.upland;
    expect_names(rn::breakaway_name(p), c.country, c.the, c.out_people, c.out_adjective);
    EXPECT_EQ(d.taken, c.draws.size());
  }
}

TEST(RebelNames, Tables) {
  std::vector<std::string> roots;
  // ROOTS and HISTORICAL are read in their own iteration order, which the expected lists pin. That
  // order is not alphabetical: koreans comes before iranians.
  for (const auto& [id, root] : rn::ROOTS()) roots.push_back(id + "=" + root);
  EXPECT_EQ(roots, (std::vector<std::string>{"americans=America", "british=Britain", "chinese=China",
                                             "koreans=Korea", "iranians=Iran", "saudiarabians=Arabia"}));
  std::vector<std::string> ids;
  for (const auto& [id, list] : rn::HISTORICAL()) ids.push_back(id + ":" + std::to_string(list.size()));
  EXPECT_EQ(ids, (std::vector<std::string>{"americans:3", "southafricans:3", "canadians:2", "italians:1",
                                           "french:1", "mexicans:1", "brazilians:1"}));
  EXPECT_EQ(rn::as_str(rn::Compass::East), "East");
}

}  // namespace rebel_names_test
