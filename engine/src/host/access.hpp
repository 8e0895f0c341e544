#pragma once
// The engine's reach into the hidden side of its own classes: the state and
// hooks that the host, the recorder and the tests' harness need and an
// extension must not see. Every engine class (through GDCLASS), the class
// database and the method binds name this struct a friend; it is defined
// here only, so no code outside the engine can use that friendship.

#include <cstdint>
#include <functional>
#include <utility>
#include <vector>

#include <gdextension_interface.h>
#include <godot_cpp/classes/array_mesh.hpp>
#include <godot_cpp/classes/audio_stream.hpp>
#include <godot_cpp/classes/audio_stream_player.hpp>
#include <godot_cpp/classes/node.hpp>
#include <godot_cpp/classes/object.hpp>
#include <godot_cpp/classes/packed_scene.hpp>
#include <godot_cpp/classes/resource.hpp>
#include <godot_cpp/classes/viewport.hpp>
#include <godot_cpp/core/class_db.hpp>
#include <godot_cpp/variant/dictionary.hpp>

namespace engine::host {

enum class RidKind;  // engine/src/host/scene.hpp

struct Access {
  // ---- Object: the class chain and the call by name.
  static const std::vector<godot::StringName>& class_chain(const godot::Object& p_object) {
    return p_object._class_chain({});
  }
  static godot::Variant call_checked(godot::Object& p_object, const godot::StringName& p_method,
                                     const godot::Variant** p_args, int64_t p_argcount,
                                     GDExtensionCallError& r_error) {
    return p_object.call_checked(p_method, p_args, p_argcount, r_error);
  }
  // Registers Object (with its "emit_signal") and RefCounted as the engine's
  // own classes.
  static void register_object_classes();

  // ---- The class database and its binds.
  // What a bind holds, as the host's listings read it.
  struct BindView {
    const godot::StringName& name;
    const std::vector<godot::StringName>& argument_names;
    const std::vector<godot::Variant::Type>& argument_types;
    const std::vector<godot::StringName>& argument_classes;
    const std::vector<godot::Variant>& default_arguments;
    godot::Variant::Type return_type;
    bool has_return;
    uint32_t flags;
  };
  static BindView view(const godot::MethodBind& p_bind) {
    return {p_bind.name,
            p_bind.argument_names,
            p_bind.argument_types,
            p_bind.argument_classes,
            p_bind.default_arguments,
            p_bind.return_type,
            p_bind.has_return,
            p_bind.flags};
  }

  // ---- The scene tree.
  static const std::vector<godot::Node*>& children(const godot::Node& p_node) { return p_node.children_; }
  static void become_root(godot::Node& p_node) { p_node.become_root(); }
  static void set_size(godot::Viewport& p_viewport, const godot::Vector2i& p_size) {
    p_viewport.set_size(p_size);
  }
  static godot::World3D* world(const godot::Viewport& p_viewport) { return p_viewport.world_; }
  // A camera registers with its viewport as it enters the tree and leaves
  // it as it leaves.
  static void camera_entered(godot::Viewport& p_viewport, godot::Camera3D* p_camera) {
    p_viewport.camera_entered(p_camera);
  }
  static void camera_left(godot::Viewport& p_viewport, godot::Camera3D* p_camera) {
    p_viewport.camera_left(p_camera);
  }

  // ---- Resources and sound.
  static int64_t surface_flags(const godot::ArrayMesh& p_mesh, int32_t p_surface) {
    return p_mesh.surface_flags(p_surface);
  }
  static bool loops(const godot::AudioStream& p_stream) { return p_stream.loops(); }
  static const char* silence_reason(const godot::AudioStream& p_stream) { return p_stream.silence_reason(); }
  static void advance(godot::AudioStreamPlayer& p_player) { p_player.advance(); }
  // A stream's content: stereo frames at a rate.
  static std::vector<godot::Vector2>& frames(godot::AudioStream& p_stream) { return p_stream.frames_; }
  static const std::vector<godot::Vector2>& frames(const godot::AudioStream& p_stream) {
    return p_stream.frames_;
  }
  static double& rate(godot::AudioStream& p_stream) { return p_stream.rate_; }
  static double rate(const godot::AudioStream& p_stream) { return p_stream.rate_; }
  // What the setters of a class that keeps its values as set stored (a
  // Light3D, Environment, Sky, ProceduralSkyMaterial, WorldEnvironment,
  // PlaneMesh or AudioEffect, or one of their subclasses).
  template <class T>
  static godot::Dictionary& values(T& p_object) {
    return p_object.values_;
  }
  template <class T>
  static const godot::Dictionary& values(const T& p_object) {
    return p_object.values_;
  }
  // The server handle that one of the engine's resource classes owns.
  static void own_rid(godot::Resource& p_resource, RidKind p_kind) { p_resource.own_rid(int(p_kind)); }
  // What a scene builds on each instantiate.
  static void set_factory(godot::PackedScene& p_scene, std::function<godot::Node*()> p_factory) {
    p_scene.factory_ = std::move(p_factory);
  }
};

}  // namespace engine::host
