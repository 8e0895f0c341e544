/*
 * Checks the city and country name rules against literal expectations. It covers the
 * JavaScript-style cleaning and UTF-16 measuring of text, the sanitizing and lower-case keying of
 * names, and the fixed tables of nations, tiers and population ceilings. It also covers the seeded
 * name shuffle and the choice of the next free name. The tests follow the path names take in use:
 * a name is cleaned, keyed with city_name_key, and collected into a key set. That set goes to
 * next_city_name, which walks an order from city_name_order.
 */
#include <algorithm>
#include <cmath>
#include <limits>
#include <map>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "data/src/data/cities.hpp"
#include "data/src/data/countries.hpp"
#include "data/src/util/collections.hpp"
#include "data/src/util/fatal.hpp"
#include "data/src/util/text.hpp"

namespace cities_test {

namespace cities = data::data::cities;
namespace countries = data::data::countries;
namespace text = data::util::text;

using Names = std::vector<std::string>;
using Keys = data::util::FastSet<std::string>;

namespace {

// Thirty distinct ASCII letters, one UTF-16 unit each, so a substr of length n is exactly n units
// long and every cut in the tests below can be traced by counting letters.
const std::string LETTERS30 = "abcdefghijklmnopqrstuvwxyzABCD";
const std::string ASTRAL = "\xF0\x9F\x98\x80";  // U+1F600, two UTF-16 units

// The nation ids in the exact order CITY_NAMES must iterate; the table test compares whole
// vectors, so both order and spelling count.
const Names NATION_IDS = {
    "italians",      "greeks",        "egyptians",  "chinese",      "british",     "french",    "germans",
    "mongolians",    "japanese",      "mexicans",   "spanish",      "turks",       "russians",  "americans",
    "koreans",       "iranians",      "brazilians", "argentineans", "colombians",  "nigerians", "algerians",
    "moroccans",     "southafricans", "norwegians", "vietnamese",   "indonesians", "indians",   "pakistanis",
    "saudiarabians", "canadians",     "portuguese", "thai"};

// Aligned by position with NATION_IDS: each entry is the front of that nation's list, and
// city_name_order puts it last.
const Names CAPITALS = {
    "Rome",     "Athens",       "Thebes",    "Chang'an",  "London",  "Paris",      "Berlin",   "Karakorum",
    "Kyoto",    "Tenochtitlan", "Madrid",    "Istanbul",  "Moscow",  "Washington", "Seoul",    "Persepolis",
    "Brasilia", "Buenos Aires", "Bogota",    "Abuja",     "Algiers", "Rabat",      "Pretoria", "Oslo",
    "Hanoi",    "Jakarta",      "New Delhi", "Islamabad", "Riyadh",  "Ottawa",     "Lisbon",   "Bangkok"};

}  // namespace

// ---- text rules ---------------------------------------------------------

TEST(JsText, CleanDropsControlsAndMergesWhiteSpace) {
  struct Case {
    std::string in, out;
  } cases[] = {
      {"  New\t \u00A0York  ", "New York"},
      {"a\x01"
       "b",
       "ab"},
      {"a \x01 b", "a b"},
      {"a\tb\nc\rd\x7F"
       "e",
       "abcde"},
      {"a\u3000\u2028\uFEFF\u205F b", "a b"},
      {"a\u0085b", "a\u0085b"},  // C1 controls stay; U+0085 is no JavaScript white space
      {"\u1680\u2000x\u200A", "x"},
      {" \t \u00A0 ", ""},
      {"", ""},
  };
  // Tab, newline, carriage return and DEL count as controls and vanish, so "a\tb" becomes "ab".
  // Each remaining run of white space, such as U+00A0, U+2028 or U+3000, collapses to one space,
  // and the ends are trimmed.
  for (const Case& c : cases) EXPECT_EQ(text::js_clean(c.in), c.out) << c.in;
}

// Each case shows how many U+FFFD replace a bad sequence: one per lone or truncated lead byte,
// three for the encoded surrogate, two for the overlong form.
TEST(JsText, InvalidUtf8BecomesReplacementCharacters) {
  EXPECT_EQ(text::js_clean("\xFF"
                           "ab\xC3"),
            "\uFFFD"
            "ab\uFFFD");
  EXPECT_EQ(text::js_clean("\xED\xA0\x80"), "\uFFFD\uFFFD\uFFFD");  // an encoded surrogate
  EXPECT_EQ(text::js_clean("\xC0\xAF"), "\uFFFD\uFFFD");            // an overlong slash
  // utf16_len counts bytes that are not valid UTF-8 as well: the cut-off two-byte tail measures 2
  // units.
  EXPECT_EQ(text::utf16_len("\xE2\x82"), 2u);
}

TEST(JsText, MeasuresAndCutsInUtf16Units) {
  const std::string s23 = LETTERS30.substr(0, 23);
  // 23 letters plus the surrogate pair: 23 + 2 = 25 units.
  EXPECT_EQ(text::utf16_len(s23 + ASTRAL), 25u);
  // Each of these characters takes more than one byte in UTF-8 but only one unit in UTF-16.
  EXPECT_EQ(text::utf16_len("\u00E9\u4E2D"), 2u);
  // A cut at 24 would split the pair, so the whole character is dropped and only the 23 letters
  // remain. At 25 it fits.
  EXPECT_EQ(text::js_slice_utf16(s23 + ASTRAL, 24), s23);
  EXPECT_EQ(text::js_slice_utf16(s23 + ASTRAL, 25), s23 + ASTRAL);
  // The same rule at the start: a cut of 1 falls inside the leading pair and yields nothing, never
  // half a character.
  EXPECT_EQ(text::js_slice_utf16(ASTRAL + "a", 1), "");
  EXPECT_EQ(text::js_slice_utf16("abc", 0), "");
}

// Worked cuts at 24 units: 22 letters plus the pair is exactly 24 and is kept. 23 letters plus the
// pair is 25 and loses the pair. 23 letters plus " more" cuts after the space, which is then
// trimmed.
TEST(CityNames, SanitizeCutsAt24Units) {
  struct Case {
    std::string in, out;
  } cases[] = {
      {LETTERS30, LETTERS30.substr(0, 24)},
      {LETTERS30.substr(0, 23) + ASTRAL, LETTERS30.substr(0, 23)},
      {LETTERS30.substr(0, 22) + ASTRAL, LETTERS30.substr(0, 22) + ASTRAL},
      {LETTERS30.substr(0, 23) + " more", LETTERS30.substr(0, 23)},
      {"  S\u00E3o\t  Paulo ", "S\u00E3o Paulo"},
      {"\t\n", ""},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(cities::sanitize_city_name(c.in), c.out) << c.in;
    // Checks the length bound on every result on its own, apart from the literal text above.
    EXPECT_LE(text::utf16_len(cities::sanitize_city_name(c.in)), cities::MAX_CITY_NAME_LENGTH);
  }
}

TEST(CityNames, KeyIsFullUnicodeLowerCase) {
  // Keys are what the used-name sets hold, so spellings that differ only in letter case count as
  // the same name.
  EXPECT_EQ(cities::city_name_key("New York"), "new york");
  EXPECT_EQ(cities::city_name_key("\u00C9VORA"), "\u00E9vora");
  EXPECT_EQ(cities::city_name_key("\u0130zmir"), "i\u0307zmir");  // dotted capital I, as JavaScript lowers it
  EXPECT_EQ(cities::city_name_key("DIYARBAKIR"), "diyarbakir");   // never the Turkish dotless i
  EXPECT_EQ(cities::city_name_key("\u03A3\u0391\u03A3"), "\u03C3\u03B1\u03C2");  // final sigma
}

// ---- country names ------------------------------------------------------

TEST(CountryNames, SanitizeTakesTheArticle) {
  using CN = countries::CountryName;
  // Each case gives raw text and the expected CountryName, or nullopt when cleaning leaves
  // nothing.
  struct Case {
    std::string in;
    std::optional<CN> out;
  } cases[] = {
      {"the Netherlands", CN{"Netherlands", true}},
      {"THE  Republic", CN{"Republic", true}},
      {"tHe\u00A0Gambia", CN{"Gambia", true}},
      {"The", CN{"The", false}},
      {"Theocracy", CN{"Theocracy", false}},
      {"the   ", CN{"the", false}},
      {"the\tRepublic", CN{"theRepublic", false}},  // the tab is dropped, not a space
      {"the\u00E9 Land", CN{"the\u00E9 Land", false}},
      {"  Free \t Land ", CN{"Free Land", false}},
      {"   ", std::nullopt},
      {"\x01\x02", std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(countries::sanitize_country_name(c.in), c.out) << c.in;
}

TEST(CountryNames, CutCountsTheNameWithoutItsArticle) {
  // Forty distinct letters. With "xyz" added the name is 43 units, and the result keeps exactly
  // these 40, so the article is not counted toward the 40-unit cut.
  const std::string forty = LETTERS30 + "abcdefghij";
  auto r = countries::sanitize_country_name("the " + forty + "xyz");
  ASSERT_TRUE(r);
  EXPECT_EQ(r->country, forty);
  EXPECT_TRUE(r->the);
  r = countries::sanitize_country_name(forty.substr(0, 39) + " tail");
  ASSERT_TRUE(r);
  EXPECT_EQ(r->country, forty.substr(0, 39));  // the space left by the cut is trimmed
}

// The article is prefixed only when the flag is set, with a capital T when the second argument is
// true; the default gives lower case. A name without the article comes back unchanged either way.
TEST(CountryNames, DisplayWithAndWithoutArticle) {
  const countries::CountryName korea{"Republic of Korea", true};
  const countries::CountryName france{"France", false};
  EXPECT_EQ(countries::country_name(korea, false), "the Republic of Korea");
  EXPECT_EQ(countries::country_name(korea, true), "The Republic of Korea");
  EXPECT_EQ(countries::country_name(korea), "the Republic of Korea");
  EXPECT_EQ(countries::country_name(france, true), "France");
  // This overload takes the name text and two booleans directly instead of a record.
  EXPECT_EQ(countries::country_name("France", false, false), "France");
  // Any record with a country text and an article flag.
  struct Other {
    std::string country;
    bool the;
  };
  EXPECT_EQ(countries::country_name(Other{"United Kingdom", true}, true), "The United Kingdom");
}

// ---- tables ---------------------------------------------------------------

TEST(CityNames, TableHoldsEveryNationInOrderWithItsCapital) {
  // The test requires CITY_NAMES to iterate in the listed nation order, not in any hashed order.
  const auto& table = cities::CITY_NAMES();
  Names ids, capitals;
  for (const auto& [id, names] : table) {
    ids.push_back(id);
    capitals.push_back(names.front());
  }
  EXPECT_EQ(ids, NATION_IDS);
  EXPECT_EQ(capitals, CAPITALS);
}

// Every list has 14 names that are unique by key, not just by exact text. Each is already in
// sanitized form and at most 16 units, well under the 24-unit cut.
TEST(CityNames, ListsAreDistinctCleanAndShort) {
  std::map<std::string, int> lists_per_name;
  for (const auto& [id, names] : cities::CITY_NAMES()) {
    EXPECT_EQ(names.size(), 14u) << id;
    std::set<std::string> keys;
    for (const std::string& n : names) {
      EXPECT_TRUE(keys.insert(cities::city_name_key(n)).second) << id << ": " << n;
      EXPECT_EQ(cities::sanitize_city_name(n), n) << id << ": " << n;
      EXPECT_LE(text::utf16_len(n), 16u) << id << ": " << n;
      // Counts, for each exact name, how many nations' lists contain it.
      ++lists_per_name[n];
    }
  }
  Names shared;
  for (const auto& [n, count] : lists_per_name) {
    EXPECT_LE(count, 2) << n;
    if (count > 1) shared.push_back(n);
  }
  // Exactly four names appear in two lists and none in three or more. Thebes is one of them: it is
  // the capital at the front of one list and also appears among the greeks' names.
  EXPECT_EQ(shared.size(), 4u);
  const auto& greeks = cities::city_list("greeks");
  EXPECT_NE(std::find(greeks.begin(), greeks.end(), "Thebes"), greeks.end());
}

// An id not in the table, including a real id in another letter case, falls back to the one-name
// list {"City"}, whose capital is therefore "City".
TEST(CityNames, UnknownNationIsCity) {
  EXPECT_EQ(cities::city_list("atlanteans"), Names{"City"});
  EXPECT_EQ(cities::city_list("Italians"), Names{"City"});  // ids are case-sensitive
  EXPECT_EQ(cities::capital_name("atlanteans"), "City");
  EXPECT_EQ(cities::capital_name("thai"), "Bangkok");
}

// Rows run from the smallest tier at index 0 to 2. city_tier returns a reference into the same
// table, as the address check shows, and index 3 throws Fatal.
TEST(CityTiers, RowsAndCheckedIndex) {
  const auto& t = cities::CITY_TIERS();
  EXPECT_EQ(t[0].name, "Small City");
  EXPECT_EQ(t[1].name, "Large City");
  EXPECT_EQ(t[2].name, "Major City");
  EXPECT_EQ(t[2].building_hp_bonus, 0.7);
  EXPECT_EQ(&cities::city_tier(1), &t[1]);
  EXPECT_THROW(cities::city_tier(3), data::util::Fatal);
}

// From the cases: tier 2 needs kinds >= 9 and age >= 6, so (9, 5) stays 1. Tier 1 needs kinds >= 5
// and age >= 3, so (5, 2.99) and (4, 8) are 0. NaN in either value fails every comparison and
// gives 0.
TEST(CityTiers, TierFor) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  struct Case {
    double kinds, age;
    std::size_t tier;
  } cases[] = {
      {9, 5, 1},    {4, 8, 0}, {9, 6, 2},     {5, 3, 1},   {5, 2.99, 0},
      {8.99, 8, 1}, {0, 1, 0}, {100, 100, 2}, {nan, 8, 0}, {9, nan, 0},
  };
  for (const Case& c : cases)
    EXPECT_EQ(cities::city_tier_for(c.kinds, c.age), c.tier) << c.kinds << " " << c.age;
}

// Rows come out in insertion order, values may repeat (small and medium are both 300), and find
// takes a string_view; an absent key returns end().
TEST(PopCeiling, KeysInOrder) {
  std::vector<std::pair<std::string, double>> rows(cities::POP_CEILING().begin(),
                                                   cities::POP_CEILING().end());
  EXPECT_EQ(rows, (std::vector<std::pair<std::string, double>>{{"small", 300},
                                                               {"medium", 300},
                                                               {"large", 400},
                                                               {"huge", 500},
                                                               {"world", 600},
                                                               {"gigantic", 600}}));
  EXPECT_EQ(cities::POP_CEILING().find(std::string_view("tiny")), cities::POP_CEILING().end());
}

// ---- name order and next name -----------------------------------------

// Expected orders worked out independently: mulberry32 from the state
// (to_u32(seed) * 0x9E3779B1) ^ ((slot + 1) * 0x85EBCA77) ^ 0x51ED270B, then a
// Fisher-Yates pass from the last index down, j = floor(next() * (i + 1)).
TEST(CityNameOrder, MatchesHandWorkedShuffles) {
  // Each expected order follows from the procedure described above. Any change to the constants,
  // the seed conversion or the loop direction alters these sequences, while the capital stays
  // last.
  EXPECT_EQ(cities::city_name_order("italians", 0, 12345),
            (Names{"Naples", "Bologna", "Verona", "Genoa", "Syracuse", "Milan", "Palermo", "Siena",
                   "Florence", "Venice", "Ravenna", "Turin", "Pisa", "Rome"}));
  EXPECT_EQ(cities::city_name_order("italians", 3, 987654321),
            (Names{"Venice", "Verona", "Milan", "Genoa", "Siena", "Palermo", "Pisa", "Bologna", "Syracuse",
                   "Turin", "Naples", "Florence", "Ravenna", "Rome"}));
  EXPECT_EQ(cities::city_name_order("japanese", 1, 42),
            (Names{"Kagoshima", "Nagoya", "Kamakura", "Sendai", "Edo", "Kobe", "Fukuoka", "Hiroshima",
                   "Osaka", "Nagasaki", "Nara", "Kanazawa", "Sapporo", "Kyoto"}));
}

// Slots 0, 7 and the largest 32-bit value are tried; with the last one, slot + 1 wraps to zero in
// 32-bit arithmetic. The multiset comparison catches a name lost or duplicated, not only a wrong
// order.
TEST(CityNameOrder, IsAPermutationWithTheCapitalLast) {
  for (const auto& [id, names] : cities::CITY_NAMES()) {
    for (std::uint32_t slot : {0u, 7u, 0xFFFFFFFFu}) {
      Names order = cities::city_name_order(id, slot, 20260101);
      ASSERT_EQ(order.size(), 14u);
      EXPECT_EQ(order.back(), names.front());
      EXPECT_EQ(std::multiset<std::string>(order.begin(), order.end()),
                std::multiset<std::string>(names.begin(), names.end()));
    }
  }
  // Two slots of one nation in one match shuffle differently.
  EXPECT_NE(cities::city_name_order("italians", 0, 5), cities::city_name_order("italians", 1, 5));
}

// to_u32 maps NaN to 0 and reduces other values modulo 2^32 after dropping the fraction:
// 4294967296 + 12345.7 becomes 12345.
TEST(CityNameOrder, SeedIsReadAsUnsigned32) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  EXPECT_EQ(cities::city_name_order("french", 2, nan), cities::city_name_order("french", 2, 0));
  EXPECT_EQ(cities::city_name_order("french", 2, 4294967296.0 + 12345.7),
            cities::city_name_order("french", 2, 12345));
}

// The span form shuffles any list. An empty list gives {"City"}, and the list {"A", "B"} with seed
// 1 ends with its front, "A", as with a capital.
TEST(CityNameOrder, UnknownNationAndListForm) {
  EXPECT_EQ(cities::city_name_order("atlanteans", 4, 99), Names{"City"});
  const Names& it = cities::city_list("italians");
  EXPECT_EQ(cities::city_name_order(std::span<const std::string>(it), 3, 987654321),
            cities::city_name_order("italians", 3, 987654321));
  EXPECT_EQ(cities::city_name_order(std::span<const std::string>(), 0, 1), Names{"City"});
  const Names two{"A", "B"};
  EXPECT_EQ(cities::city_name_order(std::span<const std::string>(two), 0, 1), (Names{"B", "A"}));
}

// Without an explicit order the nation's list order is used, so with "rome" taken the answer is
// it[1].
TEST(NextCityName, TakesTheFirstFreeNameThenNumbers) {
  const Names& it = cities::city_list("italians");
  Keys used{"rome"};
  EXPECT_EQ(cities::next_city_name("italians", used), it[1]);
  for (const std::string& n : it) used.insert(cities::city_name_key(n));
  // Once every name is taken, the capital gets numeral suffixes, checked by key: "rome ii" is
  // free.
  EXPECT_EQ(cities::next_city_name("italians", used), "Rome II");
  for (const char* s : {"II", "III", "IV", "V", "VI", "VII", "VIII", "IX"})
    used.insert("rome " + cities::city_name_key(s));
  EXPECT_EQ(cities::next_city_name("italians", used), "Rome X");
  used.insert("rome x");
  // Numerals run II to X only; from 11 the suffix is a decimal number.
  EXPECT_EQ(cities::next_city_name("italians", used), "Rome 11");
  used.insert("rome 11");
  EXPECT_EQ(cities::next_city_name("italians", used), "Rome 12");
}

TEST(NextCityName, FollowsTheOrderAndComparesKeys) {
  const Names order{"\u00C9vora", "Faro", "Porto"};
  // The lower-case key of a name with an accented capital marks it taken.
  Keys used{"\u00E9vora"};
  EXPECT_EQ(cities::next_city_name("portuguese", used, order), "Faro");
  used = {"\u00E9vora", "faro", "porto"};
  // When all names in the order are taken, the fallback is the nation's own capital with a suffix,
  // not a name from the order.
  EXPECT_EQ(cities::next_city_name("portuguese", used, order), "Lisbon II");
  EXPECT_EQ(cities::next_city_name("portuguese", Keys{}, Names{}), "Lisbon II");  // an empty order
  // The names in the order need not belong to the nation; only their keys are checked.
  EXPECT_EQ(cities::next_city_name("portuguese", Keys{"i\u0307zmir"}, Names{"\u0130zmir", "Bursa"}), "Bursa");
  // Keys are lower case: a set holding the name as written does not match.
  EXPECT_EQ(cities::next_city_name("portuguese", Keys{"Lisbon"}), "Lisbon");
}

TEST(NextCityName, UnknownNationAndListForm) {
  EXPECT_EQ(cities::next_city_name("atlanteans", Keys{}), "City");
  // An unknown nation's capital is "City", so its first suffixed form is "City II".
  EXPECT_EQ(cities::next_city_name("atlanteans", Keys{"city"}), "City II");
  const Names& it = cities::city_list("italians");
  const Names order = cities::city_name_order("italians", 0, 12345);
  EXPECT_EQ(cities::next_city_name(std::span<const std::string>(it), Keys{"naples"}, order), "Bologna");
  // With an empty order, the numbered fallback uses the list's front, "Rome".
  EXPECT_EQ(cities::next_city_name(std::span<const std::string>(it), Keys{}, std::span<const std::string>()),
            "Rome II");
  EXPECT_EQ(cities::next_city_name(std::span<const std::string>(), Keys{}, std::span<const std::string>()),
            "City II");
  // Any set with count() serves, the ordered one too.
  data::util::OrderedSet<std::string> ordered{"naples", "bologna"};
  // "naples" and "bologna" are the first two in this order, so the third, "Verona", is returned.
  EXPECT_EQ(cities::next_city_name("italians", ordered, order), "Verona");
}

}  // namespace cities_test
