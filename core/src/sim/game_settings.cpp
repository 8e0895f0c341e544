/*
 * Turns the match settings' optional victory, reveal and rebellion keys into the values the world
 * runs on, and wraps the record layer's JSON reading and writing of the settings from text, raw
 * bytes or an already parsed value. The codec specializations at the end only forward to the
 * generic record codec, so the field list is expanded in this one file. `read_local_settings`
 * catches a decode failure and returns its text rather than throwing, then switches an absent
 * "tactics" on.
 */
#include "core/src/sim/game_settings_json.hpp"

#include <nlohmann/json.hpp>

#include "core/src/state/codec.hpp"
#include "data/src/data/types.hpp"
#include "data/src/util/record.hpp"

namespace core::sim::game {

namespace rec = data::util::record;
namespace json = data::util::json;

// Starts from the defaults and replaces only the switches that are set; e.g. overrides holding
// just wonder=false give conquest and territory true, wonder false and both capital switches
// false.
VictorySettings resolve_victory(const std::optional<VictoryOverrides>& overrides) {
  VictorySettings v;
  if (!overrides) return v;
  v.conquest = overrides->conquest.value_or(v.conquest);
  v.territory = overrides->territory.value_or(v.territory);
  v.wonder = overrides->wonder.value_or(v.wonder);
  v.capital_fall = overrides->capital_fall.value_or(v.capital_fall);
  v.capital_sudden_death = overrides->capital_sudden_death.value_or(v.capital_sudden_death);
  return v;
}

RevealMode resolve_reveal(std::optional<RevealMode> reveal) { return reveal.value_or(RevealMode::normal); }

Rebellions resolve_rebellions(std::optional<Rebellions> rebellions) {
  return rebellions.value_or(Rebellions::on);
}

ResolvedSettings resolve(const GameSettings& settings) {
  return {resolve_victory(settings.victory), resolve_reveal(settings.reveal),
          resolve_rebellions(settings.rebellions)};
}

GameSettings settings_from_text(std::string_view text) { return rec::from_json<GameSettings>(text); }

// The bytes are viewed as characters in place, with no copy, so the span must stay valid for the
// whole read.
GameSettings settings_from_bytes(std::span<const std::uint8_t> bytes) {
  return rec::from_json<GameSettings>(
      std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
}

GameSettings settings_from_value(const nlohmann::json& value) { return rec::from_value<GameSettings>(value); }

void write_settings(std::string& out, const GameSettings& settings) {
  rec::Codec<GameSettings>::write_json(out, settings);
}

std::string settings_to_text(const GameSettings& settings) { return rec::to_json(settings); }

nlohmann::json settings_to_value(const GameSettings& settings) { return rec::to_value(settings); }

// Only DecodeError is caught; any other exception still reaches the caller.
LocalSettings read_local_settings(std::string_view text) {
  LocalSettings out;
  try {
    out.settings = settings_from_text(text);
  } catch (const data::util::DecodeError& e) {
    // `settings` stays empty on this path, so callers must test it or `error` before use.
    out.error = std::string("bad settings: ") + e.what();
    return out;
  }
  // Matches started locally by the scripts have line tactics unless the
  // text turns them off.
  if (!out.settings->tactics) out.settings->tactics = true;
  // A "tactics" the text sets to false is kept, because only an absent value is replaced.
  return out;
}

}  // namespace core::sim::game

namespace data::util::record {

using ::core::sim::game::GameSettings;
using ::core::sim::game::VictoryOverrides;
using ::core::sim::game::VictorySettings;

// Each body below forwards to RecordCodec, which expands the field list from record_of; having
// these out-of-line definitions is what lets other files name the codec without that expansion.
void Codec<GameSettings>::write_json(std::string& o, const GameSettings& v) {
  RecordCodec<GameSettings>::write_json(o, v);
}
void Codec<GameSettings>::read_json(json::Cursor& c, GameSettings& v) {
  RecordCodec<GameSettings>::read_json(c, v);
}
nlohmann::json Codec<GameSettings>::to_value(const GameSettings& v) {
  return RecordCodec<GameSettings>::to_value(v);
}

void Codec<VictoryOverrides>::write_json(std::string& o, const VictoryOverrides& v) {
  RecordCodec<VictoryOverrides>::write_json(o, v);
}
void Codec<VictoryOverrides>::read_json(json::Cursor& c, VictoryOverrides& v) {
  RecordCodec<VictoryOverrides>::read_json(c, v);
}
nlohmann::json Codec<VictoryOverrides>::to_value(const VictoryOverrides& v) {
  return RecordCodec<VictoryOverrides>::to_value(v);
}

void Codec<VictorySettings>::write_json(std::string& o, const VictorySettings& v) {
  RecordCodec<VictorySettings>::write_json(o, v);
}
void Codec<VictorySettings>::read_json(json::Cursor& c, VictorySettings& v) {
  RecordCodec<VictorySettings>::read_json(c, v);
}
nlohmann::json Codec<VictorySettings>::to_value(const VictorySettings& v) {
  return RecordCodec<VictorySettings>::to_value(v);
}

}  // namespace data::util::record
