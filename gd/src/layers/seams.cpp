/*
 * Two adapters let the effects layer reach the rest of the view. BatchModelSink turns each effect
 * model into an alpha instance in the frame's batches. EntityLayerView answers the effects'
 * questions from the entity layer's maps and lists, and passes their notes back to the layer's own
 * methods. The smoke sites are rebuilt into a member buffer on each call, so that span lasts only
 * until the next call.
 */
#include <algorithm>

#include "gd/src/batches/batches.hpp"
#include "gd/src/entities/mod.hpp"
#include "gd/src/layers/layers.hpp"

namespace gd::layers {

void BatchModelSink::push(std::string_view key, std::uint8_t pass, bool far, double opacity,
                          const std::array<float, 15>& instance, std::span<const float> extra) {
  // With no extra values no pose pointer is passed; in both branches far becomes level 1 and near
  // level 0.
  if (extra.empty()) {
    batches_.push_alpha(library_, key, static_cast<batches::ShaderVariant>(pass), far ? 1 : 0,
                        static_cast<float>(opacity), instance, nullptr);
    return;
  }
  batches::Pose pose{};
  // At most the pose's size is copied: longer extras are cut, and shorter ones leave the rest of
  // the value-initialised pose at zero.
  std::copy_n(extra.begin(), std::min(extra.size(), pose.size()), pose.begin());
  batches_.push_alpha(library_, key, static_cast<batches::ShaderVariant>(pass), far ? 1 : 0,
                      static_cast<float>(opacity), instance, &pose);
}

std::optional<effects::Vec3> EntityLayerView::drawn_position(std::uint32_t id) const {
  // An id the layer has not drawn gives no position rather than a default one.
  const auto it = layer_.drawn_pos.find(id);
  if (it == layer_.drawn_pos.end()) return std::nullopt;
  return it->second;
}

std::optional<double> EntityLayerView::drawn_heading(std::uint32_t id) const {
  const auto it = layer_.shown_facings.find(id);
  if (it == layer_.shown_facings.end()) return std::nullopt;
  return it->second;
}

std::optional<std::string_view> EntityLayerView::drawn_model(std::uint32_t id) const {
  const entities::SharedText model = layer_.drawn_model(id);
  if (!model) return std::nullopt;
  // The look keeps the text alive for the frame.
  return std::string_view(*model);
}

std::span<const render::effects::Fire> EntityLayerView::fires() const { return layer_.fires; }

std::span<const effects::SmokeSite> EntityLayerView::smoke_sites() const {
  // The member buffer is mutable so this const method can refill it.
  sites_.clear();
  for (const entities::SmokeSite& s : layer_.smoke_sites) {
    effects::SmokeSite site;
    site.id = s.id;
    site.owner = static_cast<std::int32_t>(s.owner);
    site.x = s.x;
    site.z = s.z;
    // Only sites with geometry carry smoke points.
    if (s.geo) site.points = s.geo->smoke;
    sites_.push_back(site);
  }
  return sites_;
}

void EntityLayerView::take_dust(std::vector<std::array<double, 4>>& into) {
  // Clearing then swapping hands the layer's dust to the caller and gives the layer the emptied
  // buffer to reuse, keeping its capacity.
  into.clear();
  std::swap(into, layer_.felled_dust);
}

// A later launch for the same id overwrites the earlier time.
void EntityLayerView::set_launch_time(std::uint32_t id, double ms) { layer_.silo_launches[id] = ms; }

void EntityLayerView::note_shot(std::uint32_t id, double aim_x, double aim_z, bool at_air) {
  layer_.note_shot(id, aim_x, aim_z, at_air);
}

std::optional<entities::ShotOrigin> EntityLayerView::shot_origin(std::uint32_t id, std::uint8_t kind,
                                                                 std::optional<std::int32_t> gun) {
  return layer_.shot_origin(id, kind, gun);
}

void EntityLayerView::mark_hull(std::uint32_t id, double hit_x, double hit_z, double delay) {
  layer_.mark_hull(id, hit_x, hit_z, delay);
}

void EntityLayerView::note_blow(std::uint32_t id) { layer_.note_blow(id); }

void EntityLayerView::hull_mark_points(std::vector<effects::Vec3>& into) const {
  layer_.hull_mark_points(into);
}

std::optional<std::span<const double>> EntityLayerView::unit_smoke_points(meshes::ModelLibrary& library,
                                                                          std::string_view model) {
  // The layer caches the points by model, so the span stays valid.
  const auto points = layer_.unit_smoke_points(library, std::string(model));
  // The model name is copied into a std::string for each lookup.
  if (!points) return std::nullopt;
  return std::span<const double>(*points);
}

}  // namespace gd::layers
