#include "client/src/ui/hud/opinion_words.hpp"

namespace client::ui::hud::opinion_words {

std::string memory_words(std::string_view kind, const std::optional<std::string>&) {
  // pending: the phrase table comes with the interface text builders; the kind stands for itself
  return std::string(kind);
}

}  // namespace client::ui::hud::opinion_words
