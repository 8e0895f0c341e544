// Render interpolation: the snapshot clock that turns irregular arrivals
// into a smooth render tick, the position samples of each unit, and the
// drawn position of a unit between its samples.

#include <cmath>
#include <limits>

#include "core/src/net/client_world.hpp"
#include "data/src/util/js.hpp"

namespace core::net::client_world {

namespace {

namespace js = ::data::util::js;

// A gap of more ticks than this between two snapshots restarts the clock.
constexpr double RESYNC_TICKS = 50;
// A pause longer than this between two snapshots is not a tempo to follow.
constexpr double STALL_MS = 2000;
// Share of the difference to the observed tempo taken per snapshot.
constexpr double TEMPO_STEP = 0.05;
constexpr double JITTER_DECAY = 0.97;
// How far the lead may move towards its target, in ticks per second.
constexpr double LEAD_RATE = 0.5;
// A move farther than this between two records is a jump, not a walk.
constexpr double JUMP_TILES = 6;
// Samples kept per unit, as values: six quadruples.
constexpr std::size_t SAMPLE_VALUES = CUnit::MAX_SAMPLES * CUnit::SAMPLE_LEN;
constexpr std::size_t TRIM_ABOVE = 20;

}  // namespace

void ClientWorld::sync_clock(double t, double now) {
  Clock c = clock;
  if (c.last_tick < 0 || t <= c.last_tick || t - c.last_tick > RESYNC_TICKS) {
    c.anchor_tick = t;
    c.anchor_time = now;
    c.last_tick = t;
    c.last_arrival = now;
    c.jitter = 0;
    c.last_now = std::numeric_limits<double>::quiet_NaN();
    c.last_render = t - c.lead;
    clock = c;
    return;
  }
  const double gap = now - c.last_arrival;
  if (gap > STALL_MS) {
    c.lead = js::max(c.lead, t - c.last_render);
    c.anchor_tick = t;
  } else {
    const double nominal = 1000 / tick_rate;
    const double observed = gap / (t - c.last_tick);
    const double clamped = js::max(js::min(observed, 5 * nominal), 0.2 * nominal);
    const double est = c.anchor_tick + (now - c.anchor_time) / c.ms_per_tick;
    c.ms_per_tick += (clamped - c.ms_per_tick) * TEMPO_STEP;
    const double d = est - t;
    if (d < 0) {
      c.lead += t - est;
      c.anchor_tick = t;
    } else {
      c.jitter = js::max(d, c.jitter * JITTER_DECAY);
      c.anchor_tick = est;
    }
  }
  c.anchor_time = now;
  c.last_tick = t;
  c.last_arrival = now;
  clock = c;
}

double ClientWorld::render_tick(double now) const {
  Clock& c = clock;
  if (now == c.last_now) return c.last_render;
  const double dt = std::isnan(c.last_now) ? 0 : js::max(now - c.last_now, 0) / 1000;
  const double target = js::max(js::min(c.jitter + 1.1, 6.0), 1.1);
  c.lead += js::max(js::min(target - c.lead, LEAD_RATE * dt), -LEAD_RATE * dt);
  const double raw = c.anchor_tick + (now - c.anchor_time) / c.ms_per_tick - c.lead;
  const double result = js::max(js::min(raw, c.last_tick), c.last_render);
  c.last_now = now;
  c.last_render = result;
  return result;
}

std::pair<double, double> ClientWorld::render_pos(const CUnit& unit, double now) const {
  const std::vector<double>& s = unit.samples;
  const std::size_t count = s.size() / CUnit::SAMPLE_LEN;
  if (count < 2) return {unit.x, unit.z};
  const double r = render_tick(now);
  const std::size_t last = (count - 1) * CUnit::SAMPLE_LEN;
  if (r >= s[last]) return {s[last + 1], s[last + 2]};
  if (s[0] >= r) return {s[1], s[2]};
  for (std::size_t k = count - 1; k-- > 0;) {
    const std::size_t i = k * CUnit::SAMPLE_LEN;
    if (!(s[i] <= r)) continue;
    const std::size_t j = i + CUnit::SAMPLE_LEN;
    const double f = (r - s[i]) / js::max(s[j] - s[i], 0.000001);
    return {s[i + 1] + f * (s[j + 1] - s[i + 1]), s[i + 2] + f * (s[j + 2] - s[i + 2])};
  }
  return {s[1], s[2]};
}

double ClientWorld::render_facing(const CUnit& unit, double now) const {
  const std::vector<double>& s = unit.samples;
  const std::size_t count = s.size() / CUnit::SAMPLE_LEN;
  if (count < 2) return unit.facing;
  const double r = render_tick(now);
  for (std::size_t k = count; k-- > 0;) {
    const std::size_t i = k * CUnit::SAMPLE_LEN;
    if (s[i] <= r) return s[i + 3];
  }
  // Every sample is newer than the render tick: the unit is drawn at the
  // first one, so it faces as there.
  return s[3];
}

bool CUnit::is_jump(double x0, double z0, double x1, double z1) {
  const double dx = x1 - x0, dz = z1 - z0;
  return js::hypot(dx, dz) > JUMP_TILES || std::isinf(dx) || std::isinf(dz);
}

void CUnit::sample(double t, bool jump) {
  if (jump) samples.clear();
  if (!samples.empty() && samples[samples.size() - SAMPLE_LEN] >= t) {
    samples.resize(samples.size() - SAMPLE_LEN);
  }
  if (!samples.empty()) {
    const std::size_t n = samples.size() - SAMPLE_LEN;
    if (t - 1 > samples[n]) {
      const double hx = samples[n + 1], hz = samples[n + 2], hf = samples[n + 3];
      samples.insert(samples.end(), {t - 1, hx, hz, hf});
    }
  }
  const bool trim = samples.size() > TRIM_ABOVE;
  samples.insert(samples.end(), {t, x, z, facing});
  if (trim && samples.size() > SAMPLE_VALUES) samples.erase(samples.begin(), samples.end() - SAMPLE_VALUES);
}

}  // namespace core::net::client_world
