#pragma once
// One viewer's view of a match: the memory of what it was sent, and the
// builder of its snapshots (snapshot_view.cpp), fog-filtered and change-only.
//
// The event feed: after each tick, `push_events` hands the viewer the events
// of the tick it may know of (its own notices and reports, what happens where
// its team sees, what its allies do, what concerns nations it has met, and
// the public announcements), and keeps the newest 2000 waiting.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <tuple>
#include <utility>
#include <variant>
#include <vector>

#include "core/src/net/protocol.hpp"
#include "core/src/sim/events.hpp"
#include "core/src/sim/player.hpp"
#include "data/src/util/collections.hpp"

namespace core::sim::game {
struct Game;
}  // namespace core::sim::game
namespace core::sim::entities {
struct Unit;
struct Building;
struct ResourceNode;
}  // namespace core::sim::entities
namespace core::sim::diplomacy {
struct Proposal;
}  // namespace core::sim::diplomacy
namespace core::sim::pacts {
struct Pact;
}  // namespace core::sim::pacts
namespace core::sim::opinion {
struct Reason;
}  // namespace core::sim::opinion

namespace core::net::snapshot {

// Whether a snapshot built after `tick` carries the once-a-second parts
// (a full one always does).
bool every_second(double tick);

// What the feed reads of the world, read-only: built by the Game's overload
// from the match, and by hand in tests and tools.
struct FeedWorld {
  struct Player {
    bool alive = true;
    std::int32_t team = 0;
  };
  // The fog of war of one team: one byte per tile, row-major, 2 = visible now.
  struct Grid {
    std::int32_t team = 0;
    std::int32_t width = 0;
    std::int32_t height = 0;
    std::span<const std::uint8_t> cells{};
  };
  // An entity named by an event: whether it is a unit, alive, and its owner.
  struct Entity {
    bool unit = false;
    bool alive = false;
    std::int32_t owner = -1;
  };

  std::span<const Player> players{};
  std::span<const std::uint8_t> relations{};  // players² bytes, (viewer, other): 2 is an alliance
  std::span<const std::uint8_t> met{};        // the same layout: 1 is met
  std::span<const Grid> grids{};              // one per team of every player
  // The entity of an id, or none when the id holds none any more.
  std::function<std::optional<Entity>(std::uint32_t id)> entity{};
  // Whether the viewer can see the entity (its team's own, concealment,
  // stealth and the team's fog).
  std::function<bool(std::int32_t viewer, std::uint32_t id)> can_see_entity{};
  // Whether a missile type is nuclear, none when the type is not known;
  // unset, the missile table is asked.
  std::function<std::optional<bool>(std::string_view type)> missile_nuclear{};
};

// Events waiting for a snapshot beyond this many are dropped, oldest first.
inline constexpr std::size_t PENDING_EVENTS_MAX = 2000;

// What a view last sent of a unit or building.
using LastRec = std::variant<protocol::UnitRec, protocol::BuildingRec>;
// An opinion as "op" carries it: the other player, its opinion of the
// viewer and the strongest reasons.
using OpinionRow = std::tuple<std::int32_t, double, std::vector<protocol::OpinionReason>>;

// The memory of what one viewer has been sent, and the builder of its next
// snapshot: only what the viewer may see, only what changed since, and
// everything on a full snapshot.
struct SnapshotView {
  std::int32_t viewer = -1;                      // the viewer's player slot; negative: a spectator
  std::vector<protocol::ClientEvent> pending{};  // oldest first; the next snapshot takes it whole
  // For every unit and building last sent: the record, and the build in
  // which the entity was last in the visible set.
  data::util::OrderedMap<std::uint32_t, std::pair<LastRec, std::uint32_t>> last{};
  data::util::OrderedMap<std::uint32_t, std::string> city_names{};  // by city building id
  // Per player: the article flag ("0" or "1") followed by the country name.
  std::vector<std::optional<std::string>> country_keys{};
  data::util::OrderedSet<std::size_t> road_pending{};  // changed road tiles the viewer has not seen yet
  std::optional<std::vector<OpinionRow>> last_opinions{};
  std::optional<std::vector<std::uint8_t>> road_known{};  // per tile, the road byte as last sent
  // The faith version and every player's state-religion flag when "fa" was
  // last sent.
  std::optional<std::pair<std::uint64_t, std::vector<bool>>> faith_seen{};
  double mods_version = -1;
  std::int64_t gone_count = -1;
  std::uint64_t cleared_sent = 0;
  double diplo_version = -1;
  double pact_version = -1;
  double armageddon_version = 0;
  double groups_version = -1;
  double players_version = 0;
  double opinions_tick = -1000;
  std::uint64_t road_cursor = 0;  // entries of the road change log taken into road_pending
  std::uint32_t builds = 0;       // wraps
  std::uint32_t territory_version = 0xFFFFFFFFu;
  std::int32_t met_version = -1;
  bool oil_sent = false;

  // Scratch of the road stage, kept so that a steady build allocates
  // nothing beyond the records it sends.
  std::vector<std::size_t> road_send{};
  std::vector<std::size_t> road_kept{};

  // Appends the events of one tick that this viewer may see, in their order,
  // then keeps the newest PENDING_EVENTS_MAX. A team of a living viewer
  // without a grid is a fatal error.
  void push_events(const FeedWorld& world, std::span<const sim::commands::GameEvent> events);
  // The same with what the match's world knows: its players, relations,
  // contact, the teams' fog of war and who sees which entity.
  void push_events(const sim::game::Game& game, std::span<const sim::commands::GameEvent> events);

  // The viewer's next snapshot, and the memory updated to it; a full one
  // resets the memory first. It takes the waiting events whole; a full
  // snapshot leaves out the events that only make sense to a client that
  // followed every tick (shots, deaths, reports of the past moments). Never
  // changes the world. A living viewer whose team has no vision grid is
  // fatal.
  protocol::Snapshot build(const sim::game::Game& game, bool full);
};

// Whether oil is hidden from the viewer: a living player below the age
// that reveals it. The match-start record leaves the same nodes out.
bool oil_hidden(const sim::game::Game& game, std::int32_t viewer);
// A resource node as every viewer knows it.
protocol::NodeInfo node_record(const sim::entities::ResourceNode& node);

// ---------------------------------------------------------------- encoders
//
// Pure functions of the read-only world: they turn its entities, players,
// proposals, pacts and opinion reasons into the snapshot's records.

// The record of a living unit; `detail` when the viewer owns it (the
// owner's extras and true task). An owner outside the players is fatal.
protocol::UnitRec encode_unit(const sim::game::Game& game, const sim::entities::Unit& unit, bool detail);
// The task code of the unit as its owner sees it (0 idle ... 17 led).
std::uint8_t unit_task(const sim::game::Game& game, const sim::entities::Unit& unit);
// The record of a living building; `detail` when the viewer owns it (then
// with its extra). `site` is the resources left at its site, when known;
// `occupied_ticks` how long its city has been occupied; `scholars` the
// units seated in a university.
protocol::BuildingRec encode_building(const sim::entities::Building& building, bool detail,
                                      std::optional<double> site, double occupied_ticks, double scholars);
// An open proposal as an offer record, in its shortest form.
protocol::OfferRec encode_offer(const sim::diplomacy::Proposal& proposal);
protocol::PactRec encode_pact(const sim::pacts::Pact& pact);
protocol::OpinionReason opinion_reason(const sim::opinion::Reason& reason);

// Which parts of the viewer's own state a snapshot carries beyond the ones
// every snapshot carries; the view decides when.
struct SelfParts {
  bool periodic = false;  // approval, upkeep, policies, captives, subjects (and the tactics parts)
  bool met = false;
  bool groups = false;
  bool mods = false;  // technologies, rare resources and wonders
};
// The viewer's own state; the viewer must be a player.
protocol::SelfState self_state(const sim::game::Game& game, std::int32_t viewer, const SelfParts& parts);

// What every viewer may know of the player: its lobby identity and country,
// whether it holds a reserve slot (and whether that slot's nation was born),
// its rising and its recognitions.
protocol::PublicPlayerInfo public_info(const sim::player::Player& player);

}  // namespace core::net::snapshot
