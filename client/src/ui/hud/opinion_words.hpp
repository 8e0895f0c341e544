#pragma once
// Why another nation thinks of the player as it does, in words: one phrase
// per remembered opinion reason.

#include <optional>
#include <string>
#include <string_view>

namespace client::ui::hud::opinion_words {

// The phrase for a remembered reason of the kind, with its detail (a city,
// a nation, an action) where the phrase takes one.
std::string memory_words(std::string_view kind, const std::optional<std::string>& detail);

}  // namespace client::ui::hud::opinion_words
