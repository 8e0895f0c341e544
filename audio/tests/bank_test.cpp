/*
 * Checks the sound bank's tables against fixed expectations. It covers every name in id order with
 * its round trip through lookup and the byte codes, and each category's limits. It also checks a
 * few chosen spec and variant rows, the variant counts, the looped and unplaced sets, alias
 * against exact lookup, and the asset path of a variant.
 */
#include <gtest/gtest.h>

#include <optional>
#include <set>
#include <string>
#include <vector>

#include "audio/src/bank.hpp"
#include "audio/src/sfx.hpp"

namespace {
namespace bank = audio::bank;
using bank::SoundCategory;
using bank::SoundId;

// Walks the ids in order, so the names come out in id order.
std::vector<std::string> names_where(bool (*pick)(const bank::SoundSpec&)) {
  std::vector<std::string> out;
  for (std::size_t i = 0; i < bank::SOUND_COUNT; ++i) {
    const auto id = static_cast<SoundId>(i);
    if (pick(bank::spec(id))) out.emplace_back(bank::name(id));
  }
  return out;
}

TEST(SoundBank, NamesInIdOrderRoundTripThroughLookup) {
  const std::vector<std::string> expected = {
      "sword",    "spear",    "shield",    "cavalry",  "elephant",  "blunt",     "chop",     "bow",
      "crossbow", "catapult", "trebuchet", "musket",   "rifle",     "mgun",      "airgun",   "atrifle",
      "rocket",   "missile",  "salvo",     "cannon",   "broadside", "artillery", "tankgun",  "flak",
      "naval",    "torpedo",  "blast",     "bigblast", "ballhit",   "hull",      "rockhit",  "collapse",
      "tracks",   "motor",    "prop",      "jet",      "fray",      "horn",      "hornCall", "notify",
      "launch",   "nuke",     "click",     "error",    "trained",   "built",     "research", "age",
      "victory",  "defeat"};
  // Guards the loop below: if the count differs, the casts would step past the table or leave ids
  // untested.
  ASSERT_EQ(expected.size(), bank::SOUND_COUNT);
  for (std::size_t i = 0; i < expected.size(); ++i) {
    const auto id = static_cast<SoundId>(i);
    EXPECT_EQ(bank::name(id), expected[i]);
    EXPECT_EQ(bank::lookup(expected[i]), id) << expected[i];
    EXPECT_EQ(bank::from_byte(static_cast<std::uint8_t>(i)), id);
  }
  // The list holds 50 names, so byte 50 is the first one past the last id. NO_SOUND also reads as
  // none, and none is written as 255.
  EXPECT_EQ(bank::from_byte(50), std::nullopt);
  EXPECT_EQ(bank::from_byte(bank::NO_SOUND), std::nullopt);
  EXPECT_EQ(bank::to_byte(std::nullopt), 255);
}

TEST(SoundBank, CategoryLimitsAndChosenRows) {
  struct Row {
    SoundCategory c;
    std::uint64_t voices, starts;
    double wait;
  };
  // EXPECT_EQ on doubles compares the waits exactly, so each row must match the stored value to
  // the bit.
  const Row rows[] = {{SoundCategory::Melee, 7, 11, 0.12},    {SoundCategory::Shots, 7, 11, 0.2},
                      {SoundCategory::Heavy, 6, 7, 0.6},      {SoundCategory::Impacts, 6, 7, 0.4},
                      {SoundCategory::Ambience, 4, 100, 0},   {SoundCategory::Alerts, 2, 100, 0},
                      {SoundCategory::Interface, 6, 100, 0.1}};
  for (const Row& r : rows) {
    const auto& l = bank::limits(r.c);
    EXPECT_EQ(l.max_voices, r.voices);
    EXPECT_EQ(l.max_starts, r.starts);
    EXPECT_EQ(l.max_wait, r.wait);
  }
  const auto sword = bank::variants(SoundId::sword);
  // The tabulated gains must match to the last bit.
  EXPECT_EQ(sword[0].gain, 0.4861080215004996);
  EXPECT_EQ(sword[0].samples, 17353u);
  const auto nuke = bank::variants(SoundId::nuke);
  EXPECT_EQ(nuke[0].gain, 0.13295507179482008);
  EXPECT_EQ(nuke[0].samples, 224000u);
  const auto& hc = bank::spec(SoundId::horn_call);
  EXPECT_EQ(hc.category, SoundCategory::Alerts);
  EXPECT_EQ(hc.cooldown_ms, 6000);
  EXPECT_EQ(hc.render_order, 1u);
  const auto& torpedo = bank::spec(SoundId::torpedo);
  EXPECT_EQ(torpedo.pitch_cents, 60);
  EXPECT_EQ(torpedo.volume_db, 1.5);
  EXPECT_EQ(torpedo.wet, 0.2);
  EXPECT_EQ(torpedo.render_order, 5u);
}

TEST(SoundBank, VariantCountsLoopsAndUnplacedSounds) {
  std::vector<std::string> many;
  for (std::size_t i = 0; i < bank::SOUND_COUNT; ++i) {
    const auto id = static_cast<SoundId>(i);
    const std::size_t n = bank::variants(id).size();
    EXPECT_GE(n, 1u);
    EXPECT_LE(n, 4u);
    if (n >= 3) many.push_back(std::string(bank::name(id)) + ":" + std::to_string(n));
  }
  // Only sword and spear have three or more variants, listed in id order.
  EXPECT_EQ(many, (std::vector<std::string>{"sword:4", "spear:3"}));
  EXPECT_EQ(names_where([](const bank::SoundSpec& s) { return s.looped; }),
            (std::vector<std::string>{"tracks", "motor", "prop", "jet", "fray"}));
  EXPECT_EQ(names_where([](const bank::SoundSpec& s) { return s.unplaced; }),
            (std::vector<std::string>{"horn", "hornCall", "notify", "launch", "nuke", "click", "error",
                                      "trained", "built", "research", "age", "victory", "defeat"}));
}

TEST(SoundBank, AliasAndExactLookup) {
  struct Row {
    const char* text;
    std::optional<SoundId> alias, exact;
  };
  // The alias words are not bank names, so exact lookup rejects them. Both lookups are sensitive
  // to case and to surrounding spaces.
  const Row rows[] = {
      {"hit", SoundId::rifle, std::nullopt},
      {"boom", SoundId::blast, std::nullopt},
      {"alert", SoundId::notify, std::nullopt},
      {"notify", SoundId::notify, SoundId::notify},
      {"hornCall", SoundId::horn_call, SoundId::horn_call},
      {"HornCall", std::nullopt, std::nullopt},
      {"horncall", std::nullopt, std::nullopt},
      {" click", std::nullopt, std::nullopt},
      {"click ", std::nullopt, std::nullopt},
      {"Click", std::nullopt, std::nullopt},
      {"Hit", std::nullopt, std::nullopt},
      {"", std::nullopt, std::nullopt},
  };
  for (const Row& r : rows) {
    // Each row checks both functions, so an alias never leaks into exact lookup.
    EXPECT_EQ(audio::sfx::alias(r.text), r.alias) << '"' << r.text << '"';
    EXPECT_EQ(bank::lookup(r.text), r.exact) << '"' << r.text << '"';
  }
}

TEST(SoundBank, FilePathOfAVariant) {
  // The path uses the bank name rather than the identifier, so horn_call is stored as
  // hornCall-0.ogg.
  EXPECT_EQ(bank::file_path(SoundId::sword, 0), "res://assets/sfx/sword-0.ogg");
  EXPECT_EQ(bank::file_path(SoundId::horn_call, 0), "res://assets/sfx/hornCall-0.ogg");
  EXPECT_EQ(bank::file_path(SoundId::cannon, 1), "res://assets/sfx/cannon-1.ogg");
}

}  // namespace
