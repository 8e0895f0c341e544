// Drawing one building: its model in its owner's culture and age, placed on
// the highest ground under its footprint, with eased fire and construction,
// silo doors, seated scholars, and what the other layers read in the same
// frame (pick point, fire spots, smoke site) or later (the `Drawn` record a
// collapse starts from).

#include <algorithm>
#include <bit>
#include <cmath>
#include <string>
#include <string_view>

#include "core/src/net/client_world.hpp"
#include "data/src/data/buildings.hpp"
#include "data/src/data/faiths.hpp"
#include "data/src/util/js.hpp"
#include "gd/src/entities/mod.hpp"
#include "gd/src/meshes/library.hpp"
#include "render/src/cultures.hpp"
#include "render/src/model_keys.hpp"
#include "render/src/pose_channel.hpp"

namespace gd::entities {

namespace js = data::util::js;
namespace mk = render::model_keys;
namespace rp = render::pose;

namespace {

// Fire shows below 84 % of the hit points and is full at 10 %.
constexpr double FIRE_FROM = 0.84;
// The hit-point ratio range over which fire goes from 0 to full: 0.84 down to 0.10.
constexpr double FIRE_SPAN = 0.74;
// The most `ease` may move the fire level per second, so going from no fire to full fire takes
// about 1.7 s.
constexpr double FIRE_RATE = 0.6;   // per second
// The shown construction progress moves at most 0.5 per second, so a jump from 0 to 1 plays out
// over 2 s.
constexpr double BUILD_RATE = 0.5;  // per second
// An unfinished building always shows a little of its walls.
constexpr double LEAST_SHOWN = 0.05;
constexpr double GHOST_SHADE = 0.7;
// One lectern seat plus two rows of three, and the cap on drawn scholars.
constexpr std::size_t MAX_SEATS = 7;
constexpr double SCHOLAR_SCALE = 0.75;

// The look class of an age: seat rows and rubble follow it.
std::uint8_t look_class_of_age(double age) {
  // For example, age 4.5 gives class 1; a NaN age fails both tests and gives 2.
  if (age <= 3) return 0;
  if (age <= 5) return 1;
  return 2;
}

// (dx, dy, dz, yaw) of the seats of a university, by look class: a lectern
// in front, then two rows of three.
struct Seat {
  double dx, dy, dz, yaw;
};
// Indexed by look class; the rows differ only in lectern height and row depth, and the outer seats
// of each row carry mirrored yaws.
constexpr Seat SEATS[3][MAX_SEATS] = {
    {{0, 0.15, 0.26, 0},
     {0, 0.035, 0.84, PI},
     {-0.4, 0.035, 0.84, 2.5378},
     {0.4, 0.035, 0.84, -2.5378},
     {0, 0.035, 1.24, PI},
     {-0.4, 0.035, 1.24, 2.7541},
     {0.4, 0.035, 1.24, -2.7541}},
    {{0, 0.095, 0.24, 0},
     {0, 0.035, 0.82, PI},
     {-0.4, 0.035, 0.82, 2.5378},
     {0.4, 0.035, 0.82, -2.5378},
     {0, 0.035, 1.22, PI},
     {-0.4, 0.035, 1.22, 2.7541},
     {0.4, 0.035, 1.22, -2.7541}},
    {{0, 0.085, 0.24, 0},
     {0, 0.035, 0.82, PI},
     {-0.4, 0.035, 0.82, 2.5378},
     {0.4, 0.035, 0.82, -2.5378},
     {0, 0.035, 1.22, PI},
     {-0.4, 0.035, 1.22, 2.7541},
     {0.4, 0.035, 1.22, -2.7541}},
};

// The pose name of a building type; empty for a type the table lacks.
std::string_view building_pose_name(std::string_view model_type) {
  // An offshore oil well is drawn as a platform, whose pose name is not in the building table.
  if (model_type == "oil_platform") return "oilPlatform";
  const auto& defs = data::data::buildings::BUILDING_DEFS();
  const auto it = defs.find(model_type);
  return it == defs.end() ? std::string_view{} : std::string_view(it->second->model);
}

// Flattens the model's positions and normals, then derives fire points, wall extent and smoke
// values at the given scale; the result is shared through the `geometries` cache.
std::shared_ptr<const Geo> make_geo(const assets::packs::PackModel& model, double scale) {
  std::vector<float> positions, normals;
  positions.reserve(model.positions.size() * 3);
  for (const auto& p : model.positions) positions.insert(positions.end(), p.begin(), p.end());
  normals.reserve(model.normals.size() * 3);
  for (const auto& n : model.normals) normals.insert(normals.end(), n.begin(), n.end());
  auto geo = std::make_shared<Geo>();
  for (const auto& p : render::construction::fire_points(positions, normals, scale))
    geo->fire_points.insert(geo->fire_points.end(), p.begin(), p.end());
  geo->smoke.reserve(model.smoke.size());
  for (const float v : model.smoke) geo->smoke.push_back(double(v) * scale);
  geo->walls = render::construction::wall_extent(positions, scale);
  return geo;
}

}  // namespace

Pose scholar_pose(std::size_t seat, std::uint32_t id, double now) {
  Pose pose{};
  // Seat and id shift the phase so that neighbouring figures do not move in step; seat 1 of id 2
  // gives 34.5.
  const double phase = (double(seat) + double(id) * 7) * 2.3;
  if (seat == 0) {
    // The lecturer gestures in short bursts from a clipped sine cubed and sways slowly in pitch.
    const double s = js::max(0.0, js::sin(0.9 * now + phase));
    const double pulse = s * s * s;
    pose[rp::slot(rp::Ch::arm1_shoulder)] = float(-0.25 * pulse);
    pose[rp::slot(rp::Ch::arm1_elbow)] = float(-0.3 * pulse);
    pose[rp::slot(rp::Ch::mount_pitch)] = float(0.25 * js::sin(phase + 0.35 * now));
  } else {
    // Students nod in brief peaks from a clipped sine raised to the sixth power, so pitch runs
    // from -0.06 up to 0.12.
    const double s = js::max(0.0, js::sin(0.6 * now + phase));
    const double s2 = s * s;
    const double pulse = s2 * s2 * s2;
    pose[rp::slot(rp::Ch::mount_pitch)] = float(0.18 * pulse - 0.06);
    pose[rp::slot(rp::Ch::arm1_shoulder)] = float(0.06 * js::sin(phase + 1.3 * now));
  }
  return pose;
}

const BldLook& EntityLayer::bld_look(const FrameArgs& args, const cw::CBuilding& b) {
  const cw::PlayerView* owner = nullptr;
  // A negative or out-of-range owner draws with no nation or faith and at age 1.
  if (b.owner >= 0 && std::size_t(b.owner) < args.world.players.size())
    owner = &args.world.players[std::size_t(b.owner)];
  std::optional<std::string_view> nation, faith;
  double age = 1.0;
  if (owner != nullptr) {
    nation = owner->info.nation;
    faith = owner->faith;
    age = owner->age;
  }
  // Age is compared by its bit pattern, so any exact change rebuilds the look.
  const std::uint64_t age_bits = std::bit_cast<std::uint64_t>(age);
  // Tier matters only for cities; any other type uses 1, so a tier change elsewhere does not
  // invalidate the cache.
  const std::uint32_t tier = b.type_id == "city" ? b.tier : 1;

  // A cached look is reused only if every input matches; otherwise it is rebuilt and overwrites
  // the entry.
  if (const auto it = bld_looks.find(b.id); it != bld_looks.end()) {
    const BldLook& l = it->second;
    if (l.typ == b.type_id && l.nation == nation && l.age == age_bits && l.tier == tier &&
        l.on_water == b.offshore && l.faith == faith)
      return l;
  }

  BldLook look;
  look.typ = std::string(b.type_id);
  if (nation) look.nation = std::string(*nation);
  if (faith) look.faith = std::string(*faith);
  look.age = age_bits;
  look.tier = tier;
  look.on_water = b.offshore;
  look.look_class = look_class_of_age(age);

  const mk::Look base = mk::look_for(render::cultures::arch_culture(nation, age), age);
  const std::string_view model_type = b.type_id == "oil_well" && b.offshore ? "oil_platform" : b.type_id;
  mk::BuildingModel chosen = mk::building_model_as(args.library, model_type, std::nullopt, base, tier);
  // A faith with its own temple model tries that model first and keeps the generic temple when it
  // yields no key.
  if (model_type == "temple" && faith) {
    const auto* f = data::data::faiths::faith(*faith);
    if (f != nullptr && f->temple) {
      mk::BuildingModel temple = mk::building_model_as(args.library, model_type, *f->temple, base, tier);
      if (temple.key) chosen = std::move(temple);
    }
  }
  look.scale = chosen.scale;
  if (chosen.key) {
    look.model = std::make_shared<const std::string>(*chosen.key);
    // Keyed by model and the scale's bits, so one model at two scales gets two geometries.
    const auto geo_key = std::make_pair(*chosen.key, std::bit_cast<std::uint64_t>(chosen.scale));
    if (const auto it = geometries.find(geo_key); it != geometries.end()) {
      look.geo = it->second;
    } else if (const assets::packs::PackModel* m = args.library.model(*chosen.key); m != nullptr) {
      look.geo = make_geo(*m, chosen.scale);
      geometries.emplace(geo_key, look.geo);
    }
  }
  auto [it, made] = bld_looks.insert_or_assign(b.id, std::move(look));
  return it->second;
}

double EntityLayer::silo_open(std::uint32_t id, double now_ms) {
  const auto it = silo_launches.find(id);
  if (it == silo_launches.end()) return 0;
  const double e = (now_ms - it->second) / 1000.0;
  // An expired launch is removed lazily, on the first query after 4 s.
  if (e > 4.0) {
    silo_launches.erase(it);
    return 0;
  }
  double v = 1.0;
  if (e < 0.6)
    v = e / 0.6;
  else if (e > 2.8)
    v = 1.0 - (e - 2.8) / 1.2;
  // A launch stamped ahead of the clock keeps the doors shut instead of
  // running the curve backwards.
  v = std::clamp(v, 0.0, 1.0);
  // Smoothstep over a curve that opens in 0.6 s, holds until 2.8 s and closes by 4 s; e = 0.45
  // gives v 0.75 and then 0.84375.
  return v * v * (3.0 - 2.0 * v);
}

BldDraw EntityLayer::building_draw(const FrameArgs& args, const cw::CBuilding& b) {
  const BldLook& look = bld_look(args, b);
  BldDraw d{.model = look.model,
            .geo = look.geo,
            .scale = look.scale,
            .look_class = look.look_class,
            .walls = look.geo ? look.geo->walls : render::construction::Walls{}};
  d.base = building_height_at(args.world.map, b.x, b.z, b.size);
  d.tint = color(args.world, b.owner);
  if (b.remembered)
    for (float& c : d.tint) c = float(double(c) * GHOST_SHADE);

  // `fallen` is the mirror's only burning flag: a standing city with no hit
  // points left.
  double fire_target = 0;
  // Sites never burn. hp is floored at 0 and max_hp at 1; for example, 300 of 1000 gives (0.84 -
  // 0.3) / 0.74 ≈ 0.73.
  if (b.built)
    fire_target =
        b.fallen
            ? 1.0
            : std::clamp((FIRE_FROM - std::max(b.hp, 0.0) / std::max(b.max_hp, 1.0)) / FIRE_SPAN, 0.0, 1.0);
  // The first sighting jumps straight to the target, and later frames move at most FIRE_RATE·dt.
  d.fire = ease(burn_levels, b.id, fire_target, args.dt, FIRE_RATE);
  if (b.built)
    // A finished building has got past every stage of its site, however
    // briefly the site was seen; its death must not count as a site's.
    build_levels.insert_or_assign(b.id, 1.0);
  else
    d.progress = ease(build_levels, b.id, b.progress, args.dt, BUILD_RATE);
  d.shown = std::max(d.progress, LEAST_SHOWN);
  // A farm grows crops in place of rising walls.
  d.farm = b.def != nullptr && b.def->model == "farm";
  d.silo = silo_open(b.id, args.now_ms);
  return d;
}

void EntityLayer::push_building_model(const FrameArgs& args, const cw::CBuilding& b, const BldDraw& d) {
  const std::string_view model_type = b.type_id == "oil_well" && b.offshore ? "oil_platform" : b.type_id;
  Pose pose{};
  render::pose::building_pose_for(pose, building_pose_name(model_type), args.now, b.built ? 1.0 : 0.0,
                                  double(b.id), d.silo);
  pose[rp::slot(rp::Ch::snow)] = snow;
  pose[rp::slot(rp::Ch::fire)] = float(d.fire);
  // For a site, the shown share of the wall height is converted to model units, halved and offset
  // by 0.01; finished buildings and farms get 0.
  pose[rp::slot(rp::Ch::rise)] =
      b.built || d.farm ? 0.0F : float(d.shown * d.walls.height / d.scale * 0.5 + 0.01);
  // Growth counts down from 1 as a farm site progresses.
  pose[rp::slot(rp::Ch::growth)] = d.farm && !b.built ? float(1.0 - d.progress) : 0.0F;

  if (d.model) {
    const Mat4 m = render::scatter::trs(b.x, d.base, b.z, 0, d.scale, d.scale, d.scale);
    // The nearest detail level stays 0, and any coarser level becomes 1.
    const std::uint8_t level = lod(b.size * 1.2, {b.x, d.base, b.z}, args.camera) == 0 ? 0 : 1;
    args.batches.push_alpha(args.library, *d.model, batches::ShaderVariant::Building, level, 1.0F,
                            mat_inst(m, d.tint), &pose);
  }
}

void EntityLayer::push_scholars(const FrameArgs& args, const cw::CBuilding& b, const BldDraw& d) {
  // The negated test also draws no one for a NaN count.
  if (!b.built || !(b.scholars > 0)) return;
  // Floors and caps the count; 3.7 gives 3 figures and 12 gives 7.
  const std::size_t n = std::size_t(std::min(std::floor(b.scholars), double(MAX_SEATS)));
  // Falls back to the scholar model when the professor or student model is missing; a seat whose
  // model is still missing is skipped below.
  const char* const lecturer = args.library.has(std::string_view("unit:professor")) ? "professor" : "scholar";
  const char* const student = args.library.has(std::string_view("unit:student")) ? "student" : "scholar";
  for (std::size_t i = 0; i < n; ++i) {
    const std::string name = i == 0 ? lecturer : student;
    const std::string key = "unit:" + name;
    if (!args.library.has(std::string_view(key))) continue;
    const Seat& s = SEATS[d.look_class][i];
    const double px = b.x + s.dx, py = d.base + s.dy, pz = b.z + s.dz;
    const Mat4 m = render::scatter::trs(px, py, pz, s.yaw, SCHOLAR_SCALE, SCHOLAR_SCALE, SCHOLAR_SCALE);
    const auto variant = land_kind(args.library, name) == LandKind::Foot ? batches::ShaderVariant::Human
                                                                         : batches::ShaderVariant::Rig;
    const Pose seated = scholar_pose(i, b.id, args.now);
    args.batches.push_alpha(args.library, key, variant, lod(1.2, {px, py, pz}, args.camera), 1.0F,
                            mat_inst(m, d.tint), &seated);
  }
}

void EntityLayer::add_fire_spots(const cw::CBuilding& b, const BldDraw& d) {
  if (!(d.fire > 0.12) || !d.geo || d.geo->fire_points.size() < 3) return;
  const std::vector<double>& fire_points = d.geo->fire_points;
  const std::size_t points = fire_points.size() / 3;
  // Up to seven spots; fire 0.5 gives four, with intensities 1, 1, 0.64 and 0.21.
  const std::size_t count = std::min(std::size_t(std::ceil(d.fire * 7)), points);
  for (std::size_t i = 0; i < count; ++i) {
    const double intensity = std::min((d.fire - double(i) / 7) * 3, 1.0);
    if (!(intensity > 0)) continue;
    // Starting from an offset by building id spreads fires differently over equal models, and the
    // index wraps around the point list.
    const double* p = &fire_points[(std::size_t(b.id) + i) % points * 3];
    fires.push_back(render::effects::Fire{.x = b.x + p[0],
                                          .y = d.base + p[1],
                                          .z = b.z + p[2],
                                          .size = d.fire * 0.3 + 0.22,
                                          .flame = intensity,
                                          .smoke = std::min(d.fire + 0.4, 1.0),
                                          .seed = double(i) + double(b.id) * 13});
  }
}

void EntityLayer::draw_building(const FrameArgs& args, const cw::CBuilding& b) {
  const BldDraw d = building_draw(args, b);
  push_building_model(args, b, d);
  push_scholars(args, b, d);
  // Every building, remembered ones too, becomes a pick entry.
  entries.push_back(Entry{.x = b.x,
                          .y = d.base + 0.6,
                          .z = b.z,
                          .radius = b.size * 0.62,
                          .min_scale = 1.0,
                          .id = b.id,
                          .owner = b.owner,
                          .kind = 1});
  // What is remembered under fog is only shown, never burns, builds or dies
  // in the picture.
  if (b.remembered) return;

  // Stamped with the current frame; a collapse starts from this record.
  drawn.insert_or_assign(b.id, Drawn{.typ = std::string(b.type_id),
                                     .model = d.model,
                                     .scale = d.scale,
                                     .x = b.x,
                                     .z = b.z,
                                     .y = d.base,
                                     .size = b.size,
                                     .wall_height = d.walls.height,
                                     .frame = frame,
                                     .owner = std::uint32_t(b.owner),
                                     .look_class = d.look_class});

  if (!b.built && !d.farm)
    draw_site(args, render::construction::SiteInfo{.x = b.x,
                                                   .z = b.z,
                                                   .ground = d.base,
                                                   .size = b.size,
                                                   .half_x = d.walls.half_x,
                                                   .half_z = d.walls.half_z,
                                                   .height = d.walls.height,
                                                   .rise = d.shown * d.walls.height,
                                                   .seed = b.id,
                                                   .kind = d.look_class});
  add_fire_spots(b, d);
  // Only finished buildings whose model carries smoke data get a smoke site.
  if (b.built && d.geo && !d.geo->smoke.empty())
    smoke_sites.push_back(
        SmokeSite{.geo = d.geo, .x = b.x, .z = b.z, .id = b.id, .owner = std::uint32_t(b.owner)});
}

}  // namespace gd::entities
