#include "client/src/game/rebel_lines.hpp"

namespace client::game::rebel_lines {

std::string line(std::string_view, std::string_view, Moment, std::uint64_t, std::string_view,
                 std::string_view) {
  // pending: the rebel line tables come with the interface text builders
  return {};
}

}  // namespace client::game::rebel_lines
