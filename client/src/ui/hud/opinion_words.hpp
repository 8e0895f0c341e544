#pragma once
// Why another nation thinks of the player as it does, in words: one phrase
// per remembered opinion reason, and a one-line attitude summary with its
// colour.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/src/net/protocol.hpp"

namespace client::ui::hud::opinion_words {

// The phrase for a remembered reason of the kind, with its detail (a city,
// a nation, an action) where the phrase takes one; a kind without a phrase
// stands for itself.
std::string memory_words(std::string_view kind, const std::optional<std::string>& detail);

// The attitude line and the colour it is shown in.
struct Attitude {
  std::string line{};
  std::string colour{};
  friend bool operator==(const Attitude&, const Attitude&) = default;
};

// The other nation's attitude word for its opinion `score` (-100 to 100; a
// NaN score reads as friendly), followed by ": " and the words of every
// reason, joined by "; ", when there are reasons.
Attitude attitude_line(const std::vector<core::net::protocol::OpinionReason>& reasons, double score);

}  // namespace client::ui::hud::opinion_words
