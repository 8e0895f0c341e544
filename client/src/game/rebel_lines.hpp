#pragma once
// What a rising's speaker says, by the rising's cause, its voice and the
// moment, with the names filled in.

#include <cstdint>
#include <string>
#include <string_view>

namespace client::game::rebel_lines {

// When the rising speaks, by the index of its say event's moment word.
enum class Moment : std::uint8_t { talk, speech, threat, plead, caught, convert };

// A line for the cause and voice at the moment; `pick` chooses among the
// candidates, `nation` and `leader` fill "{nation}" and "{leader}".
std::string line(std::string_view cause, std::string_view voice, Moment moment, std::uint64_t pick,
                 std::string_view nation, std::string_view leader);

}  // namespace client::game::rebel_lines
