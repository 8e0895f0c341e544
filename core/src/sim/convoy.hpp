#pragma once
// Shared path computation for crowded matches: when a match is large enough,
// queued path requests beyond a tick's budget are served together.

namespace core::sim::game {
struct Game;
}  // namespace core::sim::game

namespace core::sim::convoy {

// Whether the match is large enough for shared paths: a gigantic map, or
// thirteen seats or more.
bool applies(const game::Game& game);
// Serves the path requests left in the queue after the tick's own searches.
void share_paths(game::Game& game);

}  // namespace core::sim::convoy
