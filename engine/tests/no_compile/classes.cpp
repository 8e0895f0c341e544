// Forms that the engine's bindings refuse in their classes, written as a
// line of an extension would: the file as it stands is the form they take;
// each case is a looser form that must not compile here either.
//
// clang-format off
// refuse ref_deref_object non-const (lvalue )?reference .*RefCounted.*RefCounted ?\*
// refuse ref_assign_chain operand types are .*void|no viable overloaded '='
// refuse node_tree_entered _tree_entered[^ ]* marked|can be marked .override.[^{]*_tree_entered
// refuse node_tree_left _tree_left[^ ]* marked|can be marked .override.[^{]*_tree_left
// refuse node_children no member named [^ ]*_children
// refuse node_become_root no member named [^ ]*_become_root
// refuse object_has_script _has_script[^ ]* const[^ ]* marked|can be marked .override.[^{]*_has_script
// refuse object_script_call _script_call\(.*\)[^ ]* marked|can be marked .override.[^{]*_script_call
// refuse object_predelete _predelete[^ ]* marked|can be marked .override.[^{]*_predelete
// refuse object_call_checked no member named [^ ]*_call_checked
// refuse object_call_array no member named [^ ]*_call_array
// refuse object_emit_signal_bind no member named [^ ]*_emit_signal_bind
// refuse object_class_chain _class_chain.*is private|_class_chain. is a private member
// refuse script_class_chain ClassChainKey::ClassChainKey\(\)[^ ]* is private|private constructor of class .godot::ClassChainKey
// refuse script_gde_hooks _gde_create[^ ]* was not declared|undeclared identifier [^ ]*_gde_create
// refuse script_gde_chain _gde_chain[^ ]* was not declared|undeclared identifier [^ ]*_gde_chain
// refuse viewport_world no member named [^ ]*_world
// refuse viewport_set_size no member named [^ ]*_set_size
// refuse viewport_camera no member named [^ ]*_camera_entered
// refuse player_advance no member named [^ ]*_advance
// refuse playback_set_stream no member named [^ ]*_set_stream
// refuse mesh_surface_flags no member named [^ ]*_surface_flags
// refuse stream_loops no member named [^ ]*_loops
// refuse stream_silence_reason no member named [^ ]*_silence_reason
// refuse method_bind_state MethodBind::name[^ ]* is private|.name. is a private member of .godot::MethodBind
// refuse class_db_create_func CreateFunc = .* is private|.CreateFunc. is a private member
// refuse class_db_register_native ClassDB::register_native\(.* is private|.register_native. is a private member
// refuse class_db_add_method ClassDB::add_method\(.* is private|.add_method. is a private member
// clang-format on

#include <godot_cpp/classes/array_mesh.hpp>
#include <godot_cpp/classes/audio_stream.hpp>
#include <godot_cpp/classes/audio_stream_playback.hpp>
#include <godot_cpp/classes/audio_stream_player.hpp>
#include <godot_cpp/classes/node.hpp>
#include <godot_cpp/classes/ref.hpp>
#include <godot_cpp/classes/ref_counted.hpp>
#include <godot_cpp/classes/viewport.hpp>
#include <godot_cpp/core/class_db.hpp>

namespace {

using namespace godot;

// A script class as an extension declares one: what it may override is the
// engine's virtual methods, nothing of the stand-in's own bookkeeping.
class Script : public Node {
  GDCLASS(Script, Node)

 public:
  void _ready() override {}
#ifdef REFUSE_node_tree_entered
  void _tree_entered() override {}
#endif
#ifdef REFUSE_node_tree_left
  void _tree_left() override {}
#endif
#ifdef REFUSE_object_has_script
  bool _has_script() const override { return true; }
#endif
#ifdef REFUSE_object_script_call
  bool _script_call(const StringName&, const Variant**, int64_t, Variant&) override { return true; }
#endif
#ifdef REFUSE_object_predelete
  void _predelete() override {}
#endif

  // What the class's own code may reach of what GDCLASS added: its names.
  String own_names() const {
#if defined(REFUSE_script_class_chain)
    return String(_class_chain({}).front());
#elif defined(REFUSE_script_gde_hooks)
    memdelete(_gde_create());
    return String();
#elif defined(REFUSE_script_gde_chain)
    return String(_gde_chain().front());
#else
    return String(get_class_static()) + String(get_parent_class_static());
#endif
  }

 protected:
  static void _bind_methods() {}
};

[[maybe_unused]] RefCounted* pointee(const Ref<RefCounted>& p_ref) {
#ifdef REFUSE_ref_deref_object
  // The bindings' dereference gives the pointer, not the object.
  RefCounted& object = *p_ref;
  return &object;
#else
  RefCounted* object = *p_ref;
  return object;
#endif
}

[[maybe_unused]] void share(Ref<RefCounted>& r_a, Ref<RefCounted>& r_b, const Ref<RefCounted>& p_c) {
#ifdef REFUSE_ref_assign_chain
  // A Ref's assignment gives nothing back.
  r_a = r_b = p_c;
#else
  r_b = p_c;
  r_a = r_b;
#endif
}

[[maybe_unused]] Variant call_by_name(Object* p_object, Node* p_node) {
#if defined(REFUSE_object_call_checked)
  GDExtensionCallError error;
  return p_object->_call_checked(StringName("f"), nullptr, 0, error);
#elif defined(REFUSE_object_call_array)
  return p_object->_call_array(StringName("f"), nullptr, 0);
#elif defined(REFUSE_object_emit_signal_bind)
  GDExtensionCallError error;
  return p_object->_emit_signal_bind(nullptr, 0, error);
#elif defined(REFUSE_object_class_chain)
  return Variant(p_node->_class_chain({}).front());
#elif defined(REFUSE_node_children)
  return Variant(int64_t(p_node->_children().size()));
#elif defined(REFUSE_node_become_root)
  p_node->_become_root();
  return Variant();
#else
  p_object->call_deferred(StringName("f"), 1);
  p_object->emit_signal(StringName("changed"));
  return p_object->call(StringName("f"), int64_t(1), p_node->get_child_count());
#endif
}

[[maybe_unused]] Rect2 view(Viewport* p_viewport) {
#if defined(REFUSE_viewport_world)
  (void)p_viewport->_world();
#elif defined(REFUSE_viewport_set_size)
  p_viewport->_set_size(Vector2i(640, 480));
#elif defined(REFUSE_viewport_camera)
  p_viewport->_camera_entered(nullptr);
#endif
  return p_viewport->get_visible_rect();
}

[[maybe_unused]] double sound(AudioStreamPlayer* p_player, const Ref<AudioStreamPlayback>& p_playback,
                              const Ref<AudioStream>& p_stream) {
#if defined(REFUSE_player_advance)
  p_player->_advance();
#elif defined(REFUSE_playback_set_stream)
  p_playback->_set_stream(p_stream.ptr());
#elif defined(REFUSE_stream_loops)
  if (p_stream->_loops()) return p_stream->_loop_offset();
#elif defined(REFUSE_stream_silence_reason)
  if (*p_stream->_silence_reason() != '\0') return 0;
#endif
  p_player->play();
  p_playback->start();
  return p_stream->get_length();
}

[[maybe_unused]] int32_t surfaces(const Ref<ArrayMesh>& p_mesh) {
#ifdef REFUSE_mesh_surface_flags
  return int32_t(p_mesh->_surface_flags(0));
#else
  return p_mesh->get_surface_count();
#endif
}

[[maybe_unused]] bool bind(MethodBind* p_bind) {
#if defined(REFUSE_method_bind_state)
  return p_bind->name == StringName("f");
#elif defined(REFUSE_class_db_create_func)
  ClassDB::CreateFunc create = nullptr;
  return create != nullptr;
#elif defined(REFUSE_class_db_register_native)
  return ClassDB::register_native(StringName("Script"), StringName("Node"), nullptr, true);
#elif defined(REFUSE_class_db_add_method)
  return ClassDB::add_method(StringName("Script"), D_METHOD("f"), nullptr, {}) != nullptr;
#else
  ClassDB::register_class<Script>();
  return p_bind->is_static() || p_bind->is_vararg();
#endif
}

}  // namespace
