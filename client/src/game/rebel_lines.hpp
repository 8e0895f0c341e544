#pragma once
// What a rising's speaker says, by the rising's cause, its voice and the
// moment, with the names filled in.

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

namespace client::game::rebel_lines {

// When the rising speaks, by the index of its say event's moment word.
enum class Moment : std::uint8_t { talk, speech, threat, plead, caught, convert };
inline constexpr std::size_t MOMENT_COUNT = 6;

// One table: its key word (a cause or a voice), then three lines for each
// moment, moment by moment.
struct LineTable {
  std::string_view key{};
  std::array<std::array<std::string_view, 3>, MOMENT_COUNT> lines{};
};
// The five cause tables ("freedom", "bread", "abandoned", "liberation",
// "faith"), then the three voice tables ("appeal", "threat", "plain").
const std::array<LineTable, 8>& REBEL_LINES();

// A line for the cause and voice at the moment: the candidates are the
// cause's three lines, then the voice's three, or freedom's three when
// neither is known; `pick` chooses among them modulo their count. "{nation}"
// and "{leader}" are filled with `nation` and `leader` in one pass. A moment
// beyond the six says nothing.
std::string line(std::string_view cause, std::string_view voice, Moment moment, std::uint64_t pick,
                 std::string_view nation, std::string_view leader);

}  // namespace client::game::rebel_lines
