/*
 * Tests the faith table: its ids and order, each faith's from/to window, and a temple for every
 * faith but the traditional one. It also checks case-sensitive lookup by id, may_adopt's check of
 * faith, nation and age, and faith_name, whose traditional faith is named per nation. The history
 * test ties the parts together: every faith a nation's history names must exist and be adoptable
 * by that nation at the age given.
 */
#include <limits>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "data/src/data/faiths.hpp"

namespace faiths_test {

namespace faiths = data::data::faiths;

TEST(Faiths, TableOrderAndWindows) {
  std::vector<std::string> ids;
  for (const auto& f : faiths::FAITHS()) ids.push_back(f.id);
  EXPECT_EQ(ids,
            (std::vector<std::string>{"traditional", "egyptian", "mesopotamian", "hellenic", "vedic",
                                      "ancestral", "judaism", "zoroastrianism", "hinduism", "buddhism",
                                      "confucian", "christianity", "shinto", "islam", "sikhism", "secular"}));
  for (const auto& f : faiths::FAITHS()) {
    EXPECT_LE(f.from, f.to) << f.id;
    // A temple is missing only for the traditional faith.
    EXPECT_EQ(f.temple.has_value(), f.id != "traditional") << f.id;
  }
  ASSERT_NE(faiths::faith("hellenic"), nullptr);
  EXPECT_EQ(faiths::faith("hellenic")->advantage,
            "\"Well fed\" and \"Victory\" give +8 approval instead of +5.");
  // Lookup gives nullptr for any id not in the table, including one that differs only in letter
  // case.
  EXPECT_EQ(faiths::faith("Islam"), nullptr);  // ids are case-sensitive
  EXPECT_EQ(faiths::faith(""), nullptr);
}

TEST(Faiths, MayAdopt) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  struct Case {
    const char* faith;
    const char* nation;
    double age;
    bool ok;
  } cases[] = {
      {"traditional", "italians", 1, false},  // no traditional faith
      {"traditional", "norwegians", 5, true},
      {"traditional", "norwegians", 6, false},
      {"traditional", "atlanteans", 1, false},
      {"mesopotamian", "thai", 1, true},
      {"mesopotamian", "thai", 2, false},
      {"mesopotamian", "thai", 0.5, false},
      {"secular", "french", 6, false},
      {"secular", "french", 7, true},
      {"secular", "french", 8, true},
      {"zoroastrianism", "greeks", 3, true},
      {"zoroastrianism", "greeks", 3.5, false},
      {"judaism", "greeks", nan, false},
      {"Islam", "turks", 5, false},
      {"", "turks", 5, false},
  };
  for (const Case& c : cases)
    EXPECT_EQ(faiths::may_adopt(c.faith, c.nation, c.age), c.ok)
        << c.faith << " " << c.nation << " " << c.age;
}

// The traditional faith takes a nation-specific name, or "Traditional faith" where the nation has
// none. An unknown or empty faith id gives "No faith".
TEST(Faiths, Names) {
  struct Case {
    const char* faith;
    const char* nation;
    const char* name;
  } cases[] = {
      {"traditional", "americans", "the Woodland peoples' faith"},
      {"traditional", "italians", "Traditional faith"},
      {"traditional", "mongolians", "Tengrism"},
      {"traditional", "argentineans", "Andean faith"},
      {"confucian", "chinese", "Confucianism and Taoism"},
      {"", "chinese", "No faith"},
      {"voodoo", "chinese", "No faith"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(faiths::faith_name(c.faith, c.nation), c.name) << c.faith << " " << c.nation;
  // A nation id not in the traditional-name table gives nullopt instead of a default name.
  EXPECT_EQ(faiths::traditional_name("britsh"), std::nullopt);
  EXPECT_EQ(faiths::traditional_name("british"), "Celtic faith");
}

// history gives the main and minor lists of {faith, age} for a nation, both empty for an unknown
// one. The loop checks 32 nations: each main list is non-empty, and every listed faith exists and
// passes may_adopt at its listed age.
TEST(Faiths, History) {
  using L = std::vector<faiths::FaithAt>;
  const auto& jp = faiths::history("japanese");
  EXPECT_EQ(jp.main, (L{{"shinto", 3}, {"buddhism", 2}}));
  EXPECT_EQ(jp.minor, (L{{"buddhism", 3}}));
  EXPECT_TRUE(faiths::history("thai").minor.empty());
  EXPECT_EQ(faiths::history("indians").minor, (L{{"buddhism", 2}, {"sikhism", 4}}));
  EXPECT_EQ(faiths::history("nigerians").main, (L{{"traditional", 1}}));
  EXPECT_TRUE(faiths::history("atlanteans").main.empty());
  EXPECT_TRUE(faiths::history("atlanteans").minor.empty());
  // Every faith named in a history exists, and the nation may adopt it from
  // the age the history gives (a traditional faith only where one is named).
  for (const char* nation :
       {"italians",   "greeks",      "egyptians", "chinese",    "british",       "french",
        "germans",    "mongolians",  "japanese",  "mexicans",   "spanish",       "turks",
        "russians",   "americans",   "koreans",   "iranians",   "brazilians",    "argentineans",
        "colombians", "nigerians",   "algerians", "moroccans",  "southafricans", "norwegians",
        "vietnamese", "indonesians", "indians",   "pakistanis", "saudiarabians", "canadians",
        "portuguese", "thai"}) {
    const auto& h = faiths::history(nation);
    EXPECT_FALSE(h.main.empty()) << nation;
    for (const auto* list : {&h.main, &h.minor}) {
      for (const auto& [id, age] : *list) {
        EXPECT_NE(faiths::faith(id), nullptr) << nation << " " << id;
        EXPECT_TRUE(faiths::may_adopt(id, nation, age)) << nation << " " << id << " " << age;
      }
    }
  }
}

}  // namespace faiths_test
