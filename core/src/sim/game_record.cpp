/*
 * Makes the whole Game one msgpack record: a field table lists the saved members in a fixed order,
 * with some passed through special codecs (settings as JSON, number and byte arrays as blobs,
 * pending commands and hits as whole lists, the path queue as an id array). blank_of gives a
 * default Game with the members the table leaves out (events, hooks, roster, vision sources,
 * victory settings, reveal and rebellion modes) reset, and the Codec<Game> pair hands both
 * directions to the generic record codec.
 */
#include "core/src/sim/commands.hpp"
#include "core/src/sim/events.hpp"
#include "core/src/sim/game_record.hpp"

#include "core/src/sim/game_settings_json.hpp"
#include "core/src/state/codec.hpp"
#include "core/src/state/codec/game_lists.hpp"
#include "core/src/state/codec_json.hpp"
#include "core/src/state/codec_map.hpp"
#include "data/src/util/record_msgpack.hpp"
#include "data/src/util/rng_codec.hpp"

namespace core::sim::game {

namespace {

namespace codec = core::state::codec;
namespace msgpack = data::util::msgpack;

// A queue of ids, front first, as an array.
struct IdQueue {
  // Length first, then each id from front to back, so reading back restores the same queue order.
  static void write(msgpack::Writer& w, const PathQueue& q) {
    w.array(q.size());
    for (const std::uint32_t id : q) w.uint(id);
  }
  // Replaces whatever the queue held with the ids read, in their saved order.
  static void read(msgpack::Reader& r, PathQueue& q) {
    std::vector<std::uint32_t> ids;
    data::util::record::read(r, ids);
    q.assign(ids.begin(), ids.end());
  }
};

}  // namespace

// The keys in their saved order; "forest_wood" alone may be cut off the end
// of the array form (it is optional, and the rule of trailing defaults then
// names the next missing position).
constexpr auto record_of(const Game*) {
  namespace rec = data::util::record;
  using G = Game;
  // The field order is the positional layout, so inserting, removing or reordering a field changes
  // how the array form is read; only forest_wood carries a default, so only it may be absent.
  return rec::fields(
      "Game", rec::field("settings", &G::settings, rec::via<codec::json<GameSettings>>),
      rec::field("map", &G::map, rec::via<codec::game_map::Field>), rec::field("nav", &G::nav),
      rec::field("pathfinder", &G::pathfinder), rec::field("territory", &G::territory),
      rec::field("roads", &G::roads), rec::field("rng", &G::rng), rec::field("players", &G::players),
      rec::field("ents", &G::ents), rec::field("units", &G::units), rec::field("buildings", &G::buildings),
      rec::field("nodes", &G::nodes),
      rec::field("forest_wood", &G::forest_wood, rec::via<codec::opt_f32_blob>, rec::dflt),
      rec::field("cleared_tiles", &G::cleared_tiles, rec::via<codec::usize_blob>),
      rec::field("cleared_checked", &G::cleared_checked), rec::field("nodes_gone", &G::nodes_gone),
      rec::field("unit_hash", &G::unit_hash), rec::field("building_hash", &G::building_hash),
      rec::field("building_hash_dirty", &G::building_hash_dirty), rec::field("vision", &G::vision),
      rec::field("land_mask", &G::land_mask, rec::via<codec::Blob<std::uint8_t>>),
      rec::field("land_tiles", &G::land_tiles), rec::field("seats", &G::seats), rec::field("tick", &G::tick),
      rec::field("next_id", &G::next_id), rec::field("auto_work_idle", &G::auto_work_idle),
      rec::field("pending_commands", &G::pending_commands, rec::via<codec::pending_commands::Field>),
      rec::field("path_queue", &G::path_queue, rec::via<IdQueue>), rec::field("paths_done", &G::paths_done),
      rec::field("formations", &G::formations),
      rec::field("tac_engaged", &G::tac_engaged),
      rec::field("tac_lines", &G::tac_lines),
      rec::field("aid_at", &G::aid_at), rec::field("batteries", &G::batteries),
      rec::field("next_formation_id", &G::next_formation_id),
      rec::field("groups", &G::groups),
      rec::field("next_group_id", &G::next_group_id),
      rec::field("relations", &G::relations, rec::via<codec::Blob<std::uint8_t>>),
      rec::field("met", &G::met, rec::via<codec::Blob<std::uint8_t>>),
      rec::field("met_version", &G::met_version), rec::field("relation_since", &G::relation_since),
      rec::field("proposals", &G::proposals), rec::field("help_calls", &G::help_calls),
      rec::field("proposal_cooldown", &G::proposal_cooldown), rec::field("diplo_version", &G::diplo_version),
      rec::field("memories", &G::memories), rec::field("opinion_version", &G::opinion_version),
      rec::field("movements", &G::movements), rec::field("players_version", &G::players_version),
      rec::field("faith_version", &G::faith_version), rec::field("strikes", &G::strikes),
      rec::field("armageddon", &G::armageddon), rec::field("armageddon_version", &G::armageddon_version),
      rec::field("doom_tick", &G::doom_tick), rec::field("pacts", &G::pacts),
      rec::field("pact_version", &G::pact_version), rec::field("city_names_version", &G::city_names_version),
      rec::field("air_launch_at", &G::air_launch_at), rec::field("trespass", &G::trespass),
      rec::field("trespass_warned", &G::trespass_warned),
      rec::field("hits", &G::hits, rec::via<codec::pending_hits::Field>), rec::field("drops", &G::drops),
      rec::field("informers", &G::informers), rec::field("leaflets", &G::leaflets),
      rec::field("prices", &G::prices, rec::via<codec::bag>), rec::field("over", &G::over),
      rec::field("winner_team", &G::winner_team), rec::field("winners", &G::winners),
      rec::field("win_reason", &G::win_reason), rec::field("ruins_claimed", &G::ruins_claimed),
      rec::field("territory_timer", &G::territory_timer),
      rec::field("explored_territory", &G::explored_territory), rec::field("wonder_timer", &G::wonder_timer),
      rec::field("refinery_count", &G::refinery_count), rec::field("ai_hush", &G::ai_hush),
      rec::field("roster_version", &G::roster_version));
}

// Each listed member is reset explicitly, so none of these unsaved members depends on what a plain
// default-built Game holds.
Game blank_of(const Game*) {
  Game g;
  g.events.clear();
  g.hooks.clear();
  g.roster = Roster{};
  g.vision_sources.clear();
  g.victory = VictorySettings{};
  g.reveal = RevealMode::normal;
  g.rebellions = Rebellions::on;
  return g;
}

}  // namespace core::sim::game

namespace data::util::record {

using core::sim::game::Game;

// Both directions go through the field table above, so Game's map and array forms follow its order
// and defaults.
void Codec<Game>::write(msgpack::Writer& w, const Game& v) { RecordCodec<Game>::write(w, v); }
void Codec<Game>::read(msgpack::Reader& r, Game& v) { RecordCodec<Game>::read(r, v); }

}  // namespace data::util::record
