/*
 * Checks the citizen-style and architecture-culture tables against text copies of the design
 * tables, then exercises the lookups built on them. KeySet is a model library that answers only
 * whether a key is in a fixed set, so each test decides exactly which models count as loaded. The
 * row test pairs the n-th table entry with the n-th text row, so the rows must stay in the tables'
 * iteration order. The other tests feed nation, id and age combinations, including fractional,
 * negative, out-of-range, NaN and unknown values, and check the model key or culture returned.
 */
#include <cmath>
#include <limits>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "render/src/citizens.hpp"
#include "render/src/cultures.hpp"
#include "render/src/library.hpp"

namespace looks_tables_test {

namespace citizens = render::citizens;
namespace cultures = render::cultures;

// Used as an age, and the lookups handle it differently: citizen_model and arch_culture return
// nothing, while captive_model picks the late stage.
constexpr double NaN = std::numeric_limits<double>::quiet_NaN();

// Answers has() by exact, case-sensitive set membership. No prefix is added or stripped, so a key
// is "loaded" only when it is listed verbatim.
class KeySet : public render::library::ModelLibrary {
 public:
  // std::less<> makes the set transparent, so contains() can search with a string_view without
  // building a std::string.
  explicit KeySet(std::set<std::string, std::less<>> keys) : keys_(std::move(keys)) {}
  bool has(std::string_view key) const override { return keys_.contains(key); }

 private:
  std::set<std::string, std::less<>> keys_;
};

// Each row as in the design tables: the nation, then ages 1 to 8 ("-" empty).
const char* const STYLE_ROWS[] = {
    "british nwe_early nwe_early nwe_med nwe_ren nwe_ren nwe_ind west_mod west_inf",
    "french nwe_early nwe_early nwe_med nwe_ren nwe_ren nwe_ind west_mod west_inf",
    "germans nwe_early nwe_early nwe_med nwe_ren nwe_ren nwe_ind west_mod west_inf",
    "norwegians norse_early norse_early norse_med nwe_ren nwe_ren nwe_ind west_mod west_inf",
    "italians med_early med_early med_med med_ren med_ren med_ind west_mod west_inf",
    "greeks med_early med_early med_med med_ren med_ren med_ind west_mod west_inf",
    "spanish med_early med_early med_med med_ren med_ren med_ind west_mod west_inf",
    "portuguese med_early med_early med_med med_ren med_ren med_ind west_mod west_inf",
    "russians slav_early slav_early slav_med slav_ren slav_ren slav_ind slav_mod west_inf",
    "americans wood_early wood_early wood_med anglo_ren anglo_ren nam_ind west_mod west_inf",
    "canadians wood_early wood_early wood_med habitant_ren habitant_ren nam_ind west_mod west_inf",
    "mexicans meso_early meso_early meso_med latin_ren latin_ren latin_ind west_mod west_inf",
    "colombians andes_early andes_early andes_med latin_ren latin_ren latin_ind west_mod west_inf",
    "argentineans andes_early andes_early andes_med latin_ren latin_ren latin_ind west_mod west_inf",
    "brazilians tupi_early tupi_early tupi_early latin_ren latin_ren latin_ind west_mod west_inf",
    "egyptians egypt_early egypt_early mena_med mena_ren mena_ren mena_ind mena_mod mena_mod",
    "turks mena_early mena_early mena_med mena_ren mena_ren mena_ind mena_mod mena_mod",
    "iranians mena_early mena_early mena_med mena_ren mena_ren mena_ind mena_mod mena_mod",
    "saudiarabians mena_early mena_early mena_med mena_ren mena_ren mena_ind mena_mod mena_mod",
    "algerians mena_early mena_early mena_med mena_ren mena_ren mena_ind mena_mod mena_mod",
    "moroccans mena_early mena_early mena_med mena_ren mena_ren mena_ind mena_mod mena_mod",
    "indians sasia_early sasia_early sasia_med sasia_ren sasia_ren sasia_ind sasia_mod sasia_mod",
    "pakistanis sasia_early sasia_early sasia_med sasia_ren sasia_ren sasia_ind sasia_mod sasia_mod",
    "chinese china_early china_early china_med china_ren china_ren china_ind easia_mod easia_mod",
    "koreans china_early china_early korea_med korea_ren korea_ren korea_ind easia_mod easia_mod",
    "japanese japan_early japan_early japan_med japan_ren japan_ren japan_ind easia_mod easia_mod",
    "mongolians steppe_early steppe_early steppe_med steppe_ren steppe_ren steppe_ren steppe_mod steppe_mod",
    "vietnamese sea_early sea_early sea_med sea_ren sea_ren sea_ind sea_mod sea_mod",
    "thai sea_early sea_early sea_med sea_ren sea_ren sea_ind sea_mod sea_mod",
    "indonesians sea_early sea_early sea_med sea_ren sea_ren sea_ind sea_mod sea_mod",
    "nigerians wafr_early wafr_early wafr_med wafr_ren wafr_ren wafr_ind wafr_mod wafr_mod",
    "southafricans nguni_early nguni_early nguni_early nguni_ren nguni_ren safr_ind west_mod west_inf",
};
// "-" marks an age with no culture; the row test turns an empty table cell into "-" before
// comparing. The nations are not in the same order as STYLE_ROWS, because each array follows its
// own table.
const char* const CULTURE_ROWS[] = {
    "british celt celt - british british british british british",
    "french celt celt - - - - - -",
    "germans celt celt - - - - - -",
    "norwegians norse norse norse - - - - -",
    "italians - - med med med - - -",
    "greeks - - med med med - - -",
    "spanish - - med med med - - -",
    "portuguese - - med med med - - -",
    "russians slav slav slav slav slav slav slav slav",
    "egyptians egypt egypt islamic islamic islamic islamic islamic islamic",
    "turks - - islamic islamic islamic islamic islamic islamic",
    "iranians - - islamic islamic islamic islamic islamic islamic",
    "saudiarabians - - islamic islamic islamic islamic islamic islamic",
    "algerians - - islamic islamic islamic islamic islamic islamic",
    "moroccans - - islamic islamic islamic islamic islamic islamic",
    "indians indic indic indic indic indic indic indic indic",
    "pakistanis indic indic indic islamic islamic islamic islamic islamic",
    "chinese sinic sinic sinic sinic sinic sinic sinic sinic",
    "koreans sinic sinic sinic sinic sinic sinic sinic sinic",
    "japanese japan japan japan japan japan japan japan japan",
    "mongolians steppe steppe steppe steppe steppe steppe steppe steppe",
    "vietnamese sea sea sea sea sea sea sea sea",
    "thai sea sea sea sea sea sea sea sea",
    "indonesians sea sea sea sea sea sea sea sea",
    "nigerians sahel sahel sahel sahel sahel sahel sahel sahel",
    "southafricans nguni nguni nguni nguni nguni cape - -",
    "americans woodland woodland woodland colonial colonial - - -",
    "canadians woodland woodland woodland colonial colonial - - -",
    "mexicans meso meso meso hispanic hispanic hispanic - -",
    "colombians andean andean andean hispanic hispanic hispanic - -",
    "argentineans andean andean andean hispanic hispanic hispanic - -",
    "brazilians tupi tupi tupi hispanic hispanic hispanic - -",
};

// Splits on any run of whitespace, so spacing inside a row does not matter; an empty row gives an
// empty vector, which then fails the 9-word check.
std::vector<std::string> words(const char* row) {
  std::istringstream in(row);
  std::vector<std::string> out;
  for (std::string w; in >> w;) out.push_back(w);
  return out;
}

// Because the text rows are matched by index, a table with the right contents in a different order
// fails here.
TEST(LookTables, MatchTheDesignTablesRowByRow) {
  const auto& styles = citizens::CITIZEN_STYLES();
  // Checking the size first keeps STYLE_ROWS[i++] inside the array for every table entry.
  ASSERT_EQ(styles.size(), std::size(STYLE_ROWS));
  std::size_t i = 0;
  for (const auto& [nation, row] : styles) {
    const auto want = words(STYLE_ROWS[i++]);
    // A row must be the nation plus 8 ages, 9 words in all, so a merged or split word stops here
    // instead of shifting every later column.
    ASSERT_EQ(want.size(), 9u);
    EXPECT_EQ(nation, want[0]);
    // row is indexed from 0, while the failure message prints age + 1 to match the design tables'
    // ages 1 to 8.
    for (std::size_t age = 0; age < 8; ++age) EXPECT_EQ(row[age], want[age + 1]) << nation << " " << age + 1;
  }
  const auto& arch = cultures::ARCH_CULTURE();
  ASSERT_EQ(arch.size(), std::size(CULTURE_ROWS));
  i = 0;
  for (const auto& [nation, row] : arch) {
    const auto want = words(CULTURE_ROWS[i++]);
    ASSERT_EQ(want.size(), 9u);
    EXPECT_EQ(nation, want[0]);
    for (std::size_t age = 0; age < 8; ++age) {
      // value_or("-") lets an empty age compare equal to the "-" written in the text rows.
      EXPECT_EQ(row[age].value_or("-"), want[age + 1]) << nation << " " << age + 1;
    }
  }
}

// A set bit 16 gives "f" and a clear one gives "m". Negative ids wrap: for -2 the product is
// 0xFFFD0C9E, and 0xFFFD is odd, so bit 16 is set and the variant is "f".
TEST(CitizenLooks, VariantIsFixedPerId) {
  // id * 96689 in 32 bits, bit 16, worked out by hand.
  struct Case {
    std::int32_t id;
    const char* variant;
  };
  const Case cases[] = {
      {0, "m"},   // 0
      {1, "f"},   // 96689 = 0x179B1: bit 16 set
      {2, "m"},   // 193378 = 0x2F362
      {3, "m"},   // 290067 = 0x46D13
      {-1, "m"},  // 2^32 - 96689 = 0xFFFE864F
      {-2, "f"},  // 2^32 - 193378 = 0xFFFD0C9E
  };
  for (const auto& c : cases) EXPECT_EQ(citizens::figure_variant(c.id), c.variant) << c.id;
}

// Keys are looked up with a "unit:" prefix and returned without it. Ages 0 and 1 both give the
// age-1 style, age 9 gives the age-8 style, and 2.5 gives nothing. Id 0 at age 9 wants west_inf:m,
// which is not loaded; the test expects no answer rather than a switch to the loaded west_inf:f.
TEST(CitizenLooks, CitizenModelByNationAgeAndLibrary) {
  const KeySet library({"unit:citizen:nwe_med:m", "unit:citizen:nwe_med:f", "unit:citizen:nwe_early:m",
                        "unit:citizen:west_inf:f", "citizen:nwe_ren:m"});
  struct Case {
    const char* nation;
    std::int32_t id;
    double age;
    std::optional<std::string> want;
  };
  // Age 4 is nwe_ren for british, and only "citizen:nwe_ren:m" is listed, without "unit:", so
  // nothing is found. "British" fails because nation names are case-sensitive.
  const Case cases[] = {
      {"british", 0, 3, "citizen:nwe_med:m"},   {"british", 1, 3, "citizen:nwe_med:f"},
      {"british", 0, 0, "citizen:nwe_early:m"}, {"british", 0, 1, "citizen:nwe_early:m"},
      {"british", 1, 9, "citizen:west_inf:f"},  {"british", 0, 9, std::nullopt},  // not loaded
      {"british", 0, 4, std::nullopt},  // loaded only without "unit:"
      {"british", 0, 2.5, std::nullopt},        {"british", 0, NaN, std::nullopt},
      {"British", 0, 3, std::nullopt},          {"", 0, 3, std::nullopt},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(citizens::citizen_model(library, c.nation, c.id, c.age), c.want) << c.nation << " " << c.age;
  }
}

// The stages follow the age: up to 3, including -1, is early; 3.5 and 5 are mid; 6 and NaN are
// late. All three stages are listed for "m" only.
TEST(CitizenLooks, CaptiveStagesByAge) {
  const KeySet library(
      {"unit:citizen:captive_early:m", "unit:citizen:captive_mid:m", "unit:citizen:captive_late:m"});
  struct Case {
    double age;
    const char* stage;
  };
  const Case cases[] = {{3, "early"}, {-1, "early"}, {3.5, "mid"}, {5, "mid"}, {6, "late"}, {NaN, "late"}};
  for (const auto& c : cases) {
    EXPECT_EQ(citizens::captive_model(library, 0, c.age), std::string("citizen:captive_") + c.stage + ":m")
        << c.age;
  }
  // Id 1 wants the "f" variant, which is not loaded, and the test expects no fallback to "m".
  EXPECT_EQ(citizens::captive_model(library, 1, 3), std::nullopt);
}

// With nothing loaded, every nation, id and age, NaN included, gives no model, so neither lookup
// invents a key that the library has not confirmed.
TEST(CitizenLooks, AnEmptyLibraryAnswersNothing) {
  const KeySet empty({});
  for (const double age : {1.0, 3.0, 5.0, 8.0, NaN}) {
    for (const std::int32_t id : {0, 1, -7}) {
      EXPECT_FALSE(citizens::citizen_model(empty, "british", id, age));
      EXPECT_FALSE(citizens::citizen_model(empty, "japanese", id, age));
      EXPECT_FALSE(citizens::captive_model(empty, id, age));
    }
  }
}

// For british, age 0 clamps to age 1 (celt), age 12 clamps to age 8 (british), and age 3 is "-"
// and so gives nothing. Fractional and NaN ages give nothing. A missing, empty or unknown nation
// also gives nothing.
TEST(ArchitectureLooks, CultureByNationAndAge) {
  struct Case {
    std::optional<std::string_view> nation;
    double age;
    std::optional<std::string_view> want;
  };
  const Case cases[] = {
      {"british", 3, std::nullopt},    {"british", 4, "british"},      {"british", 0, "celt"},
      {"british", 12, "british"},      {"british", 4.5, std::nullopt}, {"british", NaN, std::nullopt},
      {"italians", 1, std::nullopt},   {"italians", 3, "med"},         {"southafricans", 6, "cape"},
      {"atlanteans", 3, std::nullopt}, {"", 3, std::nullopt},          {std::nullopt, 3, std::nullopt},
  };
  for (const auto& c : cases)
    EXPECT_EQ(cultures::arch_culture(c.nation, c.age), c.want) << c.nation.value_or("(none)");
}

// The expected lists hold each distinct culture once, in order of first appearance across the
// nations and their ages. For example, french gives celt, then british adds only "british" because
// celt is already present. Unknown nations add nothing.
TEST(ArchitectureLooks, CulturesOfNationsInInputOrder) {
  using List = std::vector<std::string_view>;
  struct Case {
    std::vector<std::string> nations;
    List want;
  };
  // pakistanis give indic then islamic; egyptians then add only egypt, since islamic is already
  // listed.
  const Case cases[] = {
      {{"french", "british"}, {"celt", "british"}},
      {{"russians", "russians"}, {"slav"}},
      {{}, {}},
      {{"atlanteans", "pakistanis", "egyptians"}, {"indic", "islamic", "egypt"}},
      {{"southafricans"}, {"nguni", "cape"}},
  };
  for (const auto& c : cases) EXPECT_EQ(cultures::cultures_of(c.nations), c.want);
}

}  // namespace looks_tables_test
