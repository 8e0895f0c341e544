// Forms that the engine's bindings refuse in their classes, written as a
// line of an extension would: the file as it stands is the form they take;
// each case is a looser form that must not compile here either.
//
// Two kinds of case. A hidden member of the stand-in (state or a hook that
// the host, the recorder and the tests reach through engine::host::Access)
// is reached as the stand-in holds it and must be refused for access: made
// public, it compiles and its case fails. A member the stand-in once had and
// removed outright, or a form the bindings' shapes do not offer (an override
// of a hook that is not virtual, a Ref's assignment chain), is refused for
// being absent; its comment below says so.
//
// clang-format off
// refuse ref_deref_object non-const (lvalue )?reference .*RefCounted.*RefCounted ?\*
// refuse ref_assign_chain operand types are .*void|no viable overloaded '='
// refuse node_tree_entered _tree_entered[^ ]* marked|can be marked .override.[^{]*_tree_entered
// refuse node_tree_left _tree_left[^ ]* marked|can be marked .override.[^{]*_tree_left
// refuse node_tree_walk godot::Node::propagate_enter\(\)..?.? is private within this context|'propagate_enter' is a private member of 'godot::Node'
// refuse node_children godot::Node::children_..?.? is private within this context|'children_' is a private member of 'godot::Node'
// refuse node_become_root godot::Node::become_root\(\)..?.? is private within this context|'become_root' is a private member of 'godot::Node'
// refuse node_predelete godot::Node::predelete\(\)..?.? is private within this context|'predelete' is a private member of 'godot::Node'
// refuse memory_predelete godot::Memory::predelete\([^)]*\)..?.? is private within this context|'predelete' is a private member of 'godot::Memory'
// refuse memory_require_main_thread godot::Memory::require_main_thread\([^)]*\)..?.? is private within this context|'require_main_thread' is a private member of 'godot::Memory'
// refuse object_has_script _has_script[^ ]* const[^ ]* marked|can be marked .override.[^{]*_has_script
// refuse object_script_call _script_call\(.*\)[^ ]* marked|can be marked .override.[^{]*_script_call
// refuse object_predelete _predelete[^ ]* marked|can be marked .override.[^{]*_predelete
// refuse object_call_checked godot::Object::call_checked\([^)]*\)..?.? is private within this context|'call_checked' is a private member of 'godot::Object'
// refuse object_call_array godot::Object::call_array\([^)]*\)..?.? is private within this context|'call_array' is a private member of 'godot::Object'
// refuse object_call_deferred_array godot::Object::call_deferred_array\([^)]*\)..?.? is private within this context|'call_deferred_array' is a private member of 'godot::Object'
// refuse object_emit_signal_array godot::Object::emit_signal_array\([^)]*\)..?.? is private within this context|'emit_signal_array' is a private member of 'godot::Object'
// refuse object_emit_signal_bind godot::Object::emit_signal_bind\([^)]*\)..?.? is private within this context|'emit_signal_bind' is a private member of 'godot::Object'
// refuse object_class_chain _class_chain.*is private|_class_chain. is a private member
// refuse script_class_chain ClassChainKey::ClassChainKey\(\)[^ ]* is private|private constructor of class .godot::ClassChainKey
// refuse script_gde_hooks _gde_create[^ ]* was not declared|undeclared identifier [^ ]*_gde_create
// refuse script_gde_chain _gde_chain[^ ]* was not declared|undeclared identifier [^ ]*_gde_chain
// refuse viewport_world godot::Viewport::world_..?.? is private within this context|'world_' is a private member of 'godot::Viewport'
// refuse viewport_set_size godot::Viewport::set_size\([^)]*\)..?.? is private within this context|'set_size' is a private member of 'godot::Viewport'
// refuse viewport_camera godot::Viewport::camera_entered\([^)]*\)..?.? is private within this context|'camera_entered' is a private member of 'godot::Viewport'
// refuse viewport_camera_left godot::Viewport::camera_left\([^)]*\)..?.? is private within this context|'camera_left' is a private member of 'godot::Viewport'
// refuse player_advance godot::AudioStreamPlayer::advance\(\)..?.? is private within this context|'advance' is a private member of 'godot::AudioStreamPlayer'
// refuse playback_set_stream godot::AudioStreamPlayback::stream_..?.? is private within this context|'stream_' is a private member of 'godot::AudioStreamPlayback'
// refuse mesh_surface_flags godot::ArrayMesh::surface_flags\([^)]*\) const..?.? is private within this context|'surface_flags' is a private member of 'godot::ArrayMesh'
// refuse stream_loops godot::AudioStream::loops\(\) const..?.? is private within this context|'loops' is a private member of 'godot::AudioStream'
// refuse stream_loop_offset godot::AudioStream::loop_offset\(\) const..?.? is private within this context|'loop_offset' is a private member of 'godot::AudioStream'
// refuse stream_silence_reason godot::AudioStream::silence_reason\(\) const..?.? is private within this context|'silence_reason' is a private member of 'godot::AudioStream'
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
#ifdef REFUSE_node_tree_walk
  // The tree walk is the engine's, private to Node: not even a subclass
  // runs it.
  void _ready() override { propagate_enter(); }
#else
  void _ready() override {}
#endif
  // Removed outright: the hooks _tree_entered/_tree_left (the node's private
  // tree walk registers a camera with its viewport), _has_script and
  // _script_call (the host keeps a script record per object) and _predelete
  // (memdelete reaches Node's private teardown through Memory). Their cases
  // keep them from coming back as virtual methods a script class overrides.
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
  // The create function and the chain hooks (_gde_create, _gde_chain) were
  // removed outright: ClassDB makes the create function itself.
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
  return p_object->call_checked(StringName("f"), nullptr, 0, error);
#elif defined(REFUSE_object_call_array)
  return p_object->call_array(StringName("f"), nullptr, 0);
#elif defined(REFUSE_object_call_deferred_array)
  p_object->call_deferred_array(StringName("f"), {});
  return Variant();
#elif defined(REFUSE_object_emit_signal_array)
  return Variant(int64_t(p_object->emit_signal_array(StringName("changed"), nullptr, 0)));
#elif defined(REFUSE_object_emit_signal_bind)
  GDExtensionCallError error;
  return p_object->emit_signal_bind(nullptr, 0, error);
#elif defined(REFUSE_object_class_chain)
  return Variant(p_node->_class_chain({}).front());
#elif defined(REFUSE_node_children)
  return Variant(int64_t(p_node->children_.size()));
#elif defined(REFUSE_node_become_root)
  p_node->become_root();
  return Variant();
#elif defined(REFUSE_node_predelete)
  p_node->predelete();
  return Variant();
#elif defined(REFUSE_memory_predelete)
  Memory::predelete(p_node);
  return Variant();
#elif defined(REFUSE_memory_require_main_thread)
  Memory::require_main_thread("call");
  return Variant();
#else
  p_object->call_deferred(StringName("f"), 1);
  p_object->emit_signal(StringName("changed"));
  return p_object->call(StringName("f"), int64_t(1), p_node->get_child_count());
#endif
}

[[maybe_unused]] Rect2 view(Viewport* p_viewport) {
#if defined(REFUSE_viewport_world)
  (void)p_viewport->world_;
#elif defined(REFUSE_viewport_set_size)
  p_viewport->set_size(Vector2i(640, 480));
#elif defined(REFUSE_viewport_camera)
  p_viewport->camera_entered(nullptr);
#elif defined(REFUSE_viewport_camera_left)
  p_viewport->camera_left(nullptr);
#endif
  return p_viewport->get_visible_rect();
}

[[maybe_unused]] double sound(AudioStreamPlayer* p_player, const Ref<AudioStreamPlayback>& p_playback,
                              const Ref<AudioStream>& p_stream) {
#if defined(REFUSE_player_advance)
  p_player->advance();
#elif defined(REFUSE_playback_set_stream)
  // Its setter was removed outright; the stream that AudioStream sets as
  // its friend is private to the playback.
  p_playback->stream_ = p_stream;
#elif defined(REFUSE_stream_loops)
  if (p_stream->loops()) return 0;
#elif defined(REFUSE_stream_loop_offset)
  return p_stream->loop_offset();
#elif defined(REFUSE_stream_silence_reason)
  if (*p_stream->silence_reason() != '\0') return 0;
#endif
  p_player->play();
  p_playback->start();
  return p_stream->get_length();
}

[[maybe_unused]] int32_t surfaces(const Ref<ArrayMesh>& p_mesh) {
#ifdef REFUSE_mesh_surface_flags
  return int32_t(p_mesh->surface_flags(0));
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
