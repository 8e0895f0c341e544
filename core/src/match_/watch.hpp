#pragma once
// Watching a match's snapshots: after every tick, the snapshot of every
// seat and of a spectator (each first one full), their sizes on the wire,
// and the check that no viewer is ever sent a unit or building it may not
// see. `cv match --snapshots` runs it; the whole-match tests call it.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/src/match_/match.hpp"
#include "core/src/net/client_world.hpp"
#include "core/src/net/protocol.hpp"
#include "core/src/net/snapshot.hpp"

namespace core::match_::watch {

using match::Match;

// The sizes one viewer's snapshots took as wire JSON.
struct ViewerSizes {
  std::int32_t viewer = -1;  // -1: the spectator
  std::uint64_t count = 0;   // snapshots built, the first full one included
  std::uint64_t first_full = 0;
  std::uint64_t change_total = 0;  // bytes of the change-only snapshots
  std::uint64_t change_largest = 0;
  double change_mean() const;
};

// A unit or building sent to a viewer who may not see it.
struct Breach {
  double tick = 0;
  std::int32_t viewer = -1;
  std::uint32_t id = 0;
};

// The most events of one kind that one snapshot carried, and where.
struct EventPeak {
  std::size_t count = 0;
  std::string_view kind{};  // the kind's tag, or "chat"
  std::int32_t viewer = -1;
  double tick = 0;
};

struct SnapshotWatch {
  std::vector<ViewerSizes> sizes{};  // the seats in slot order, then the spectator
  EventPeak most_events{};
  // Called with every snapshot built and its wire text, when set.
  std::function<void(std::int32_t viewer, const net::protocol::Snapshot&, const std::string& wire)>
      on_snapshot{};

  // Watches the seats of the match's world and a spectator.
  explicit SnapshotWatch(const Match& match);

  // After a step: hands each viewer the tick's events, builds its snapshot
  // and checks it; the first breach found, if any.
  std::optional<Breach> after_tick(Match& match);
};

// The differences between a mirror that followed every snapshot of a
// viewer and one made from the same start record that applied one full
// snapshot of the same tick, or the empty text when they agree on what a
// full snapshot carries; what must hold of the followed mirror's remembered
// buildings is checked too.
std::string mirror_difference(const net::client_world::ClientWorld& got,
                              const net::client_world::ClientWorld& want);

// The differences between the opinions a mirror holds and the list its view
// last sent ("op"), read back off the wire as the client reads it; empty
// when they agree. The view works opinions out only every 50 ticks, so a
// full snapshot of another tick is no measure of them, but what it last
// sent always is.
std::string opinion_difference(const net::client_world::ClientWorld& got,
                               const net::snapshot::SnapshotView& view);

// What snapshots carry only at whole seconds (and in a full one): the own
// state's once-a-second keys and every player's standings, as one mirror
// held them after the snapshot of `tick`.
struct SecondParts {
  struct Standing {
    double age = 0, score = 0, territory_pct = 0, wonder_points = 0, pop = 0;
    bool alive = false;
  };
  double tick = -1;  // -1: never taken
  std::optional<net::protocol::SelfState> own{};
  std::vector<Standing> standings{};
};
SecondParts second_parts(const net::client_world::ClientWorld& world);
// Gives a mirror of a tick between whole seconds the once-a-second parts of
// the last whole second, which is all a followed mirror can hold then, and
// works its sight out again (it reads the viewer's standing).
void carry_second_parts(net::client_world::ClientWorld& world, const SecondParts& parts);

// Each viewer's client mirror, made from its match start record and fed its
// snapshots as the client reads them off the wire; at a checkpoint each is
// compared with a mirror of one full snapshot.
struct MirrorCheck {
  std::vector<std::int32_t> viewers{};
  std::vector<net::protocol::GameInit> starts{};
  std::vector<net::client_world::ClientWorld> worlds{};
  // Per viewer, the once-a-second parts its mirror held after the last
  // snapshot that carried them (a whole second's or a full one).
  std::vector<SecondParts> seconds{};
  std::vector<std::string> differences{};  // the first per viewer, empty while none
  double now = 0;
  std::uint64_t checks = 0;  // the ticks compared so far
  long every = 500;          // ticks between the checks of `after_tick`, any positive number

  MirrorCheck(Match& match, const SnapshotWatch& watch);
  // A viewer's snapshot as written on the wire.
  void apply(std::int32_t viewer, const std::string& wire);
  // After every tick's snapshots: compares at every `every`-th tick, and at
  // a whole second also when a check falls before the next one, so that
  // the once-a-second parts carried over between seconds were themselves
  // checked against a full snapshot.
  void after_tick(Match& match);
  // Compares every viewer's mirror with one of a full snapshot built by a
  // copy of its view, and its opinions with what its view last sent; call
  // it between ticks. Between whole seconds the full snapshot's
  // once-a-second parts are replaced by those of the last whole second. A
  // mirror that refused records past its bounds differs too: a real match
  // never reaches them.
  void compare(Match& match);
};

// Whether the viewer may be sent the entity at this tick: its own, a viewer
// who sees everything (a spectator, a dead player), or one that sees it
// (never a foreign unit inside something).
bool may_see(const sim::game::Game& game, std::int32_t viewer, std::uint32_t id);

}  // namespace core::match_::watch
