#include "client/src/game/dialogue.hpp"

namespace client::game::dialogue {

std::string dialogue(Topic, std::int32_t, const Words&) {
  // pending: the dialogue line table and its rotation come with the interface text builders
  return {};
}

}  // namespace client::game::dialogue
