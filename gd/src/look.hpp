#pragma once
// The light and atmosphere of the 3D view: one sun and one world
// environment, the graphics quality presets, and the fit of the sun's
// shadow range to the camera distance. Main thread only.

#include <string_view>
#include <utility>

#include <godot_cpp/classes/ref.hpp>

namespace godot {
class DirectionalLight3D;
class Environment;
class Node3D;
class ShaderMaterial;
}  // namespace godot

namespace gd::look {

// Adds a "Sun" and then an "Environment" node under the view; the sun
// light and the environment they show.
std::pair<godot::DirectionalLight3D*, godot::Ref<godot::Environment>> build(godot::Node3D& view);

// The preset of a quality name (exact, case-sensitive): "ultra", "high",
// "low", anything else. `material` may be null (no terrain yet).
void apply_quality(godot::Environment& env, godot::DirectionalLight3D& sun, godot::ShaderMaterial* material,
                   std::string_view graphics, bool shadows);

// Fits the sun's shadow range to a camera distance: 2.6 times it, within
// 45..320, changed only beyond 5 percent of the target.
void fit_shadows(godot::DirectionalLight3D& sun, float distance);

}  // namespace gd::look
