// The nation picker's regions and the collation that orders them.

#include <gtest/gtest.h>

#include <clocale>
#include <compare>
#include <string>
#include <string_view>
#include <vector>

#include <unicode/locid.h>

#include "client/src/ui/nations.hpp"

namespace {

namespace nations = client::ui::nations;
using nations::locale_compare;
using std::strong_ordering;

// Regions come in a fixed order, while the nations inside each region follow display-name order.
// region_of matches ids case-sensitively and returns "europe" for any id it does not find, "Turks"
// and the empty string included.
TEST(NationRegions, RegionsInDisplayNameOrder) {
  struct Region {
    std::string_view id, name;
    std::vector<std::string_view> nations;
  };
  // Sorted by hand from the nation table's display names.
  const std::vector<Region> expected = {
      {"europe",
       "Europe",
       {"british", "french", "germans", "greeks", "italians", "norwegians", "portuguese", "russians",
        "spanish"}},
      {"africa", "Africa", {"algerians", "egyptians", "moroccans", "nigerians", "southafricans"}},
      {"middleEast", "Middle East", {"iranians", "saudiarabians", "turks"}},
      {"asia",
       "Asia",
       {"chinese", "indians", "indonesians", "japanese", "koreans", "mongolians", "pakistanis", "thai",
        "vietnamese"}},
      {"americas",
       "Americas",
       {"americans", "argentineans", "brazilians", "canadians", "colombians", "mexicans"}},
  };
  const auto& regions = nations::NATION_REGIONS();
  ASSERT_EQ(regions.size(), expected.size());  // no "Other"
  for (std::size_t r = 0; r < expected.size(); ++r) {
    SCOPED_TRACE(expected[r].id);
    EXPECT_EQ(regions[r].id, expected[r].id);
    EXPECT_EQ(regions[r].name, expected[r].name);
    std::vector<std::string_view> ids;
    // Each region holds pointers into the nation table, so only their ids are compared.
    for (const auto* n : regions[r].nations) ids.push_back(n->id);
    EXPECT_EQ(ids, expected[r].nations);
  }
  EXPECT_EQ(nations::region_of("turks"), "middleEast");
  EXPECT_EQ(nations::region_of("thai"), "asia");
  EXPECT_EQ(nations::region_of("Turks"), "europe");
  EXPECT_EQ(nations::region_of(""), "europe");
}

// One expected result of locale_compare(a, b); a is the left argument.
struct Order {
  std::string a, b;
  strong_ordering expected;
};

// The base letter decides first (á before b, alpha before Beta), and accent and case differences
// only settle ties, with lower case first. Æ and Ø sort after z, and İ compares as i, not as a
// separate letter.
const std::vector<Order>& ORDERS() {
  static const std::vector<Order> orders = {
      {"a", "A", strong_ordering::less},
      {"A", "a", strong_ordering::greater},
      {"e", "\xC3\xA9", strong_ordering::less},        // é: the last pass
      {"b", "\xC3\xA1", strong_ordering::greater},     // á: the first pass
      {"Cote", "C\xC3\xB4te", strong_ordering::less},  // Côte
      {"alpha", "Beta", strong_ordering::less},
      {"eire", "\xC3\x89ire", strong_ordering::less},  // Éire: the second pass
      {"ab", "abc", strong_ordering::less},
      {"\xC3\x86", "z", strong_ordering::greater},  // Æ
      {"\xC3\x98", "z", strong_ordering::greater},  // Ø
      {"Turks", "Turks", strong_ordering::equal},
      {"", "", strong_ordering::equal},
      {"I", "i", strong_ordering::greater},             // no Turkish dotless i
      {"\xC4\xB0", "j", strong_ordering::less},         // İ folds to i
      {"\xC3\x9F", "st", strong_ordering::greater},     // ß keeps its code point, above every letter
      {"\xC3\xA6", "\xC3\x86", strong_ordering::less},  // æ before Æ
  };
  return orders;
}

// This is shared so that the same table is checked under the default locale and under each locale
// switched in below.
void expect_orders() {
  for (const auto& o : ORDERS()) {
    EXPECT_EQ(locale_compare(o.a, o.b), o.expected) << o.a << " / " << o.b;
  }
}

TEST(LocaleCompare, ThreePasses) { expect_orders(); }

TEST(LocaleCompare, TheProcessLocaleChangesNothing) {
  // setlocale's returned string may be overwritten by the next call, so it is copied before any
  // change.
  const std::string before = std::setlocale(LC_ALL, nullptr);
  const icu::Locale icu_before = icu::Locale::getDefault();
  int tried = 0;
  // Any locale that is not installed is skipped. The first five characters, "tr_TR" or "de_DE",
  // name the matching ICU default, so the C and ICU locales change together.
  for (const char* name : {"tr_TR.UTF-8", "de_DE.UTF-8"}) {
    if (std::setlocale(LC_ALL, name) == nullptr) continue;
    UErrorCode status = U_ZERO_ERROR;
    icu::Locale::setDefault(icu::Locale(std::string(name, 5).c_str()), status);
    ++tried;
    SCOPED_TRACE(name);
    expect_orders();
  }
  // Both locales are restored before the skip. The checks use EXPECT rather than ASSERT, so this
  // restore is always reached and later tests see the old locales.
  std::setlocale(LC_ALL, before.c_str());
  UErrorCode status = U_ZERO_ERROR;
  icu::Locale::setDefault(icu_before, status);
  if (tried == 0) GTEST_SKIP() << "neither a Turkish nor a German locale is installed";
}

// The names are the nation names plus case and accent variants. Swapping any pair must reverse the
// result, equal may come only from identical strings, and a <= b <= c must give a <= c, which is
// what a sort needs.
TEST(LocaleCompare, AnOrderForSorting) {
  std::vector<std::string> names;
  for (const auto& n : data::data::nations::NATION_LIST()) names.push_back(n.name);
  for (const char* v : {"turks", "TURKS", "T\xC3\xBCrks", "\xC3\x89ire", "eire", "Eire", "C\xC3\xB4te",
                        "cote", "\xC3\x86sir", "\xC4\xB0stanbul"})
    names.emplace_back(v);
  ASSERT_GE(names.size(), 40u);
  // Swaps less and greater and keeps equal: 0 <=> less is greater.
  const auto reverse = [](strong_ordering o) { return 0 <=> o; };
  for (const auto& a : names) {
    for (const auto& b : names) {
      const auto ab = locale_compare(a, b);
      ASSERT_EQ(reverse(ab), locale_compare(b, a)) << a << " / " << b;
      ASSERT_EQ(ab == 0, a == b) << a << " / " << b;
      // Transitivity is checked only from pairs with a <= b, yet with 40 or more names this can
      // still mean n³ calls.
      if (ab > 0) continue;
      for (const auto& c : names) {
        if (locale_compare(b, c) <= 0) {
          ASSERT_TRUE(locale_compare(a, c) <= 0) << a << " / " << b << " / " << c;
        }
      }
    }
  }
}

}  // namespace
