/*
 * Holds the sound catalogue as three tables, each built once as a function-local static on the
 * first call to its accessor: per-sound playback rules, per-sound recorded variants and
 * per-category limits. The sound and variant tables are indexed by the numeric value of SoundId,
 * and the category table by SoundCategory. Each row's position is therefore its key, and the rows
 * must follow the enum order. The public functions only index or scan these tables, using at() so
 * that an out-of-range index throws instead of reading past the end. A bad variant row stops the
 * program through fatal when the variant table is first built.
 */
#include "audio/src/bank.hpp"

#include <initializer_list>

#include "data/src/util/fatal.hpp"

namespace audio::bank {
namespace {

using C = SoundCategory;

// Pairs a catalogue name with its rules; the name is both what lookup matches and the stem of the
// sound's files.
struct SoundRow {
  std::string_view name;
  SoundSpec spec;
};

// Columns in the order the catalogue is written: name, category, cooldown,
// pitch spread, loudness spread, wet, unplaced, looped, render order.
SoundRow sound_row(std::string_view name, C category, double cooldown_ms, double pitch_cents,
                   double volume_db, double wet, bool unplaced, bool looped, std::uint32_t render_order) {
  // The designated initialisers must follow SoundSpec's declaration order, so render_order, the
  // last argument, is placed before the two flags here.
  return {name,
          {.category = category,
           .cooldown_ms = cooldown_ms,
           .pitch_cents = pitch_cents,
           .volume_db = volume_db,
           .wet = wet,
           .render_order = render_order,
           .unplaced = unplaced,
           .looped = looped}};
}

// Row i describes the SoundId whose value is i. Too many rows fail to compile, but too few would
// leave default rows at the end, so the list has to grow with the enum.
const std::array<SoundRow, SOUND_COUNT>& SOUND_ROWS() {
  // Named flags keep the unplaced and looped columns readable. For example, the horn row ends yes,
  // no, 0, so it is centred and not looped.
  constexpr bool no = false, yes = true;
  // The sword row reads as a Melee sound that restarts at most every 25 ms, with a 70-cent pitch
  // spread, a 2.5 dB loudness spread, a 0.3 reverb share and render order 1. Looped ambience rows
  // carry zero cooldown and zero spreads. The names match the enum except hornCall, so lookup
  // needs that spelling and its files are named hornCall-N.ogg.
  static const std::array<SoundRow, SOUND_COUNT> rows = {
      sound_row("sword", C::Melee, 25, 70, 2.5, 0.3, no, no, 1),
      sound_row("spear", C::Melee, 25, 80, 2.5, 0.25, no, no, 1),
      sound_row("shield", C::Melee, 30, 80, 2.5, 0.25, no, no, 2),
      sound_row("cavalry", C::Melee, 40, 60, 2, 0.25, no, no, 2),
      sound_row("elephant", C::Melee, 120, 50, 2, 0.3, no, no, 3),
      sound_row("blunt", C::Melee, 30, 90, 2.5, 0.2, no, no, 2),
      sound_row("chop", C::Melee, 30, 80, 2.5, 0.25, no, no, 2),
      sound_row("bow", C::Shots, 20, 70, 2, 0.25, no, no, 1),
      sound_row("crossbow", C::Shots, 25, 60, 2, 0.25, no, no, 2),
      sound_row("catapult", C::Heavy, 120, 60, 1.5, 0.3, no, no, 3),
      sound_row("trebuchet", C::Heavy, 150, 50, 1.5, 0.3, no, no, 3),
      sound_row("musket", C::Shots, 25, 60, 2, 0.35, no, no, 1),
      sound_row("rifle", C::Shots, 20, 60, 2, 0.35, no, no, 1),
      sound_row("mgun", C::Shots, 60, 40, 1.5, 0.35, no, no, 2),
      sound_row("airgun", C::Shots, 80, 40, 1.5, 0.2, no, no, 4),
      sound_row("atrifle", C::Shots, 60, 40, 1.5, 0.35, no, no, 3),
      sound_row("rocket", C::Heavy, 80, 50, 1.5, 0.3, no, no, 3),
      sound_row("missile", C::Heavy, 150, 40, 1.5, 0.3, no, no, 4),
      sound_row("salvo", C::Heavy, 200, 30, 1.5, 0.3, no, no, 4),
      sound_row("cannon", C::Heavy, 110, 50, 1.5, 0.35, no, no, 2),
      sound_row("broadside", C::Heavy, 200, 40, 1.5, 0.35, no, no, 3),
      sound_row("artillery", C::Heavy, 100, 50, 1.5, 0.35, no, no, 3),
      sound_row("tankgun", C::Heavy, 70, 40, 1.5, 0.3, no, no, 3),
      sound_row("flak", C::Heavy, 100, 40, 1.5, 0.3, no, no, 4),
      sound_row("naval", C::Heavy, 120, 40, 1.5, 0.4, no, no, 4),
      sound_row("torpedo", C::Heavy, 150, 60, 1.5, 0.2, no, no, 5),
      sound_row("blast", C::Impacts, 50, 60, 2, 0.35, no, no, 1),
      sound_row("bigblast", C::Impacts, 60, 50, 1.5, 0.4, no, no, 3),
      sound_row("ballhit", C::Impacts, 50, 70, 2, 0.3, no, no, 3),
      sound_row("hull", C::Impacts, 50, 60, 2, 0.3, no, no, 3),
      sound_row("rockhit", C::Impacts, 60, 70, 2, 0.3, no, no, 3),
      sound_row("collapse", C::Impacts, 250, 40, 1.5, 0.35, no, no, 2),
      sound_row("tracks", C::Ambience, 0, 0, 0, 0.15, no, yes, 4),
      sound_row("motor", C::Ambience, 0, 0, 0, 0.15, no, yes, 5),
      sound_row("prop", C::Ambience, 0, 0, 0, 0.2, no, yes, 5),
      sound_row("jet", C::Ambience, 0, 0, 0, 0.2, no, yes, 5),
      sound_row("fray", C::Ambience, 0, 0, 0, 0.3, no, yes, 2),
      sound_row("horn", C::Alerts, 6000, 0, 0, 0.1, yes, no, 0),
      sound_row("hornCall", C::Alerts, 6000, 0, 0, 0.1, yes, no, 1),
      sound_row("notify", C::Alerts, 1500, 0, 0, 0, yes, no, 0),
      sound_row("launch", C::Alerts, 300, 0, 0, 0.15, yes, no, 3),
      sound_row("nuke", C::Alerts, 1500, 0, 0, 0.2, yes, no, 3),
      sound_row("click", C::Interface, 40, 0, 0, 0, yes, no, 0),
      sound_row("error", C::Interface, 250, 0, 0, 0, yes, no, 0),
      sound_row("trained", C::Interface, 150, 0, 0, 0, yes, no, 0),
      sound_row("built", C::Interface, 250, 0, 0, 0, yes, no, 0),
      sound_row("research", C::Interface, 250, 0, 0, 0, yes, no, 0),
      sound_row("age", C::Interface, 250, 0, 0, 0, yes, no, 0),
      sound_row("victory", C::Interface, 250, 0, 0, 0, yes, no, 0),
      sound_row("defeat", C::Interface, 250, 0, 0, 0, yes, no, 0),
  };
  return rows;
}

// Fixed room for MAX_VARIANTS variants, with count saying how many are real, so every row has the
// same type and size whatever its number of recordings.
struct VariantRow {
  // Slots past count stay value-initialised, with gain 0 and 0 samples, and are never exposed by
  // variants().
  std::array<SoundVariant, MAX_VARIANTS> list{};
  std::size_t count = 0;
};

// One row per sound: its variants in order 0, 1, 2, 3 as (gain, samples).
VariantRow variant_row(std::initializer_list<SoundVariant> vs) {
  // Rejecting an empty or over-long list here keeps the count++ writes below within list. Because
  // VARIANT_ROWS builds its table at run time, the check fires on the first variant lookup, not at
  // compile time.
  if (vs.size() == 0 || vs.size() > MAX_VARIANTS) data::util::fatal("sound bank: 1 to 4 variants a sound");
  VariantRow row;
  for (const SoundVariant& v : vs) row.list[row.count++] = v;
  return row;
}

// Same order as SOUND_ROWS, so row i holds the recordings of sound i. Sample counts are at
// SAMPLE_RATE, so 96000 samples last 3 s, the fray loop's 192000 last 6 s and the click's 3200
// last 0.1 s.
const std::array<VariantRow, SOUND_COUNT>& VARIANT_ROWS() {
  static const std::array<VariantRow, SOUND_COUNT> rows = {
      variant_row({{0.4861080215004996, 17353},
                   {0.3888796325117256, 15161},
                   {0.5930790126890707, 15069},
                   {0.4188653569104157, 13925}}),  // sword
      variant_row(
          {{0.2805733184493474, 10250}, {0.23983113961156094, 17669}, {0.3488818072070371, 13074}}),  // spear
      variant_row({{0.2768446544669366, 18218}, {0.29867335277501145, 19307}}),   // shield
      variant_row({{0.35249472365197215, 23710}, {0.3016375457473768, 30371}}),   // cavalry
      variant_row({{0.08632964100641757, 36020}, {0.22787702843749286, 27461}}),  // elephant
      variant_row({{0.11131398649493805, 11647}}),                                // blunt
      variant_row({{0.1655128738137489, 6967}, {0.21744155889371086, 18729}}),    // chop
      variant_row({{0.129213824371271, 14128}, {0.12984082116981172, 14138}}),    // bow
      variant_row({{0.3028679555170856, 9676}}),                                  // crossbow
      variant_row({{0.17647279694401607, 28461}}),                                // catapult
      variant_row({{0.17587117144829348, 43028}}),                                // trebuchet
      variant_row({{0.13296730094175302, 47215}, {0.14428706733645874, 47679}}),  // musket
      variant_row({{0.21226743532769404, 38265}, {0.19973929174798458, 39088}}),  // rifle
      variant_row({{0.14487632436888004, 57517}, {0.15193730779963924, 54781}}),  // mgun
      variant_row({{0.0984460933319236, 34219}}),                                 // airgun
      variant_row({{0.174301999917361, 51806}}),                                  // atrifle
      variant_row({{0.10317715583657099, 42381}}),                                // rocket
      variant_row({{0.11353216841572102, 77248}}),                                // missile
      variant_row({{0.119972320353085, 51205}}),                                  // salvo
      variant_row({{0.2414168858950726, 99921}, {0.2272893404909324, 126055}}),   // cannon
      variant_row({{0.2523973607694845, 123446}}),                                // broadside
      variant_row({{0.16559097931100364, 64606}, {0.16622343861221708, 64590}}),  // artillery
      variant_row({{0.16444215051976682, 64675}, {0.16023048800267042, 64577}}),  // tankgun
      variant_row({{0.1537250621923134, 58308}}),                                 // flak
      variant_row({{0.20816235635291183, 128902}}),                               // naval
      variant_row({{0.10795320980580109, 31686}}),                                // torpedo
      variant_row({{0.14764799210272805, 96000}, {0.14184184008146986, 96000}}),  // blast
      variant_row({{0.18690896583980562, 134400}}),                               // bigblast
      variant_row({{0.1317399143203644, 27082}}),                                 // ballhit
      variant_row({{0.24488475269440974, 25587}, {0.24237085411120884, 29314}}),  // hull
      variant_row({{0.201717340991702, 28054}}),                                  // rockhit
      variant_row({{0.11021456692097219, 115643}}),                               // collapse
      variant_row({{0.06231124213165104, 96000}}),                                // tracks
      variant_row({{0.0479199920343714, 96000}}),                                 // motor
      variant_row({{0.06877273406006623, 96000}}),                                // prop
      variant_row({{0.05788872184214333, 96000}}),                                // jet
      variant_row({{0.08791081985571707, 192000}}),                               // fray
      variant_row({{0.11403266330925962, 160156}}),                               // horn
      variant_row({{0.0837451844316131, 119661}}),                                // hornCall
      variant_row({{0.03506810777403505, 51200}}),                                // notify
      variant_row({{0.051051588805838544, 103122}}),                              // launch
      variant_row({{0.13295507179482008, 224000}}),                               // nuke
      variant_row({{0.03699912444541329, 3200}}),                                 // click
      variant_row({{0.026842104761224044, 9281}}),                                // error
      variant_row({{0.03601110687381343, 7041}}),                                 // trained
      variant_row({{0.0492489965338456, 16000}}),                                 // built
      variant_row({{0.05037986918499596, 15040}}),                                // research
      variant_row({{0.04168172415934111, 41920}}),                                // age
      variant_row({{0.0476802807105215, 40001}}),                                 // victory
      variant_row({{0.0215395461571844, 44481}}),                                 // defeat
  };
  return rows;
}

// One row per SoundCategory, in enum order. The double braces are needed because std::array wraps
// a plain array, and the designated initialisers belong to the inner CategoryLimits rows.
const std::array<CategoryLimits, CATEGORY_COUNT>& CATEGORY_LIMITS() {
  // A max_wait of 0, as for Ambience and Alerts, lets no cooldown push a start later; a Melee
  // start may be pushed by at most 0.12 s.
  static const std::array<CategoryLimits, CATEGORY_COUNT> rows = {{
      {.max_voices = 7, .max_starts = 11, .max_wait = 0.12},  // Melee
      {.max_voices = 7, .max_starts = 11, .max_wait = 0.2},   // Shots
      {.max_voices = 6, .max_starts = 7, .max_wait = 0.6},    // Heavy
      {.max_voices = 6, .max_starts = 7, .max_wait = 0.4},    // Impacts
      {.max_voices = 4, .max_starts = 100, .max_wait = 0},    // Ambience
      {.max_voices = 2, .max_starts = 100, .max_wait = 0},    // Alerts
      {.max_voices = 6, .max_starts = 100, .max_wait = 0.1},  // Interface
  }};
  return rows;
}

}  // namespace

std::optional<SoundId> from_byte(std::uint8_t b) {
  // Bytes 0 to 49 map to their sound, while 50 and above, including NO_SOUND, give none. As a
  // result, to_byte followed by from_byte returns every optional id unchanged.
  if (b >= SOUND_COUNT) return std::nullopt;
  return static_cast<SoundId>(b);
}

// at() throws std::out_of_range for an id whose value is 50 or more, which only a cast can
// produce.
std::string_view name(SoundId id) { return SOUND_ROWS().at(index_of(id)).name; }

// A linear scan over the 50 names, exact and case-sensitive. The row's position is returned as the
// id, which holds only while the row order matches the enum.
std::optional<SoundId> lookup(std::string_view text) {
  const auto& rows = SOUND_ROWS();
  for (std::size_t i = 0; i < rows.size(); ++i) {
    if (rows[i].name == text) return static_cast<SoundId>(i);
  }
  return std::nullopt;
}

const SoundSpec& spec(SoundId id) { return SOUND_ROWS().at(index_of(id)).spec; }

// The span points into the static table, so it stays valid for the rest of the program, and it
// covers only the first count entries, never the empty slots.
std::span<const SoundVariant> variants(SoundId id) {
  const VariantRow& row = VARIANT_ROWS().at(index_of(id));
  return {row.list.data(), row.count};
}

const CategoryLimits& limits(SoundCategory category) {
  return CATEGORY_LIMITS().at(category_index(category));
}

std::string file_path(SoundId id, unsigned variant) {
  std::string path = "res://assets/sfx/";
  path += name(id);
  path += '-';
  path += std::to_string(variant);
  path += ".ogg";
  return path;
}

}  // namespace audio::bank
