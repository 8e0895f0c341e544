// Arbitrary scenarios applied to a real match: the input is the value of
// "scenario" in the settings of a two-seat match on a tiny map, built with
// Match::try_new and stepped a few ticks. Every input either fails to read,
// is refused with a scenario error, or gives a match that steps; no crash
// and no fatal error may come out.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <variant>

#include "core/src/match_/match.hpp"
#include "core/src/scenario_json.hpp"
#include "core/src/sim/game_settings_json.hpp"
#include "data/src/util/decode_error.hpp"

namespace {

namespace game = core::sim::game;
namespace mm = core::match_::match;

constexpr std::string_view HEAD =
    R"({"seed":5,"mapType":"continental","mapSize":"tiny","rebellions":"on","startAtWar":true,)"
    R"("players":[{"name":"A","nation":"greeks","team":0,"ai":null},)"
    R"({"name":"B","nation":"italians","team":1,"ai":"easy"}],"scenario":)";

// Keeps a run short without leaving the checked paths: counts and settling
// ticks that the scenario refuses stay as they are, the rest are cut down.
void shorten(core::scenario::ScenarioSpec& spec) {
  if (spec.settle_ticks && *spec.settle_ticks > 4 && *spec.settle_ticks <= core::scenario::MAX_SETTLE_TICKS)
    spec.settle_ticks = 4;
  if (!spec.units) return;
  double total = 0;
  for (const auto& u : *spec.units) total += u.count.value_or(1) > 0 ? u.count.value_or(1) : 0;
  if (total > core::scenario::MAX_SCENARIO_UNITS) return;
  for (auto& u : *spec.units) {
    if (u.count) u.count = std::min(*u.count, 40.0);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string text(HEAD);
  text.append(reinterpret_cast<const char*>(data), size);
  text += "}";
  game::GameSettings settings;
  try {
    settings = game::settings_from_text(text);
  } catch (const data::util::DecodeError&) {
    return 0;
  }
  if (!settings.scenario) return 0;
  shorten(*settings.scenario);
  auto made = mm::Match::try_new(std::move(settings), std::nullopt);
  auto* match = std::get_if<mm::Match>(&made);
  if (match == nullptr) {
    if (std::get<std::string>(made).rfind("Scenario: ", 0) != 0) __builtin_trap();
    return 0;
  }
  for (int t = 0; t < 3; ++t) match->game.step();
  return 0;
}
