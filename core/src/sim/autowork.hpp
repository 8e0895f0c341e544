#pragma once
// Idle-worker auto-work: cities with automatic work switched on send their
// idle workers back to the farms, mines, oil wells and woodcutter camps
// around them.

namespace core::sim::game {
struct Game;
}  // namespace core::sim::game

namespace core::sim::autowork {

// One run, every 10 ticks: a worker found idle near an auto-work city on
// two runs in a row is sent to the nearest of the city's workplaces with
// room. Workers already walking to a workplace count against its room.
void auto_work(game::Game& game);

}  // namespace core::sim::autowork
