/*
 * Builds and tears down the test host and drives the engine as a script would: checked instance
 * and static calls, Class.new(), the deferred-call queue, extension loading across three
 * initialization levels, and a read-only view of the class registration tables. Construction makes
 * the host current and registers the engine's classes; destruction unloads any extension, ends the
 * scene, then records leftover objects and rendering handles in file-level lists that outlive the
 * host. The rest turns fuzz bytes into Variants: a ByteReader is consumed front to back, one byte
 * picking a type and the following bytes its content, with containers that may hold themselves and
 * a break_cycles pass to empty them.
 */
#include "engine/src/testing/testing.hpp"

#include <cstdio>
#include <cstring>
#include <limits>

#include <godot_cpp/core/class_db.hpp>
#include <godot_cpp/core/memory.hpp>

#include "engine/src/host/access.hpp"
#include "engine/src/variant/access.hpp"
#include "engine/src/variant/walk.hpp"

namespace engine::testing {

using godot::Variant;

namespace {

// File-scope so last_host_leftovers and last_host_live_rids still answer after the host is
// destroyed; each host's destructor overwrites them.
std::vector<std::string> leftovers;
std::vector<std::string> live_rids;

// Every interface lookup answers null, so the loaded extension receives no engine functions
// through it.
GDExtensionInterfaceFunctionPtr no_interface(const char*) { return nullptr; }

// The pointers point into p_args and stay valid only while p_args is alive and unchanged.
std::vector<const Variant*> pointers(const std::vector<Variant>& p_args) {
  std::vector<const Variant*> out;
  for (const Variant& v : p_args) out.push_back(&v);
  return out;
}

// Prints a refused script call as the engine does.
void report_refusal(const godot::StringName& p_class, const godot::StringName& p_method,
                    const CallResult& p_result, const std::vector<const Variant*>& p_args) {
  // Successful calls print nothing.
  if (p_result.ok()) return;
  host::engine_error(host::utf8(p_method),
                     host::call_error_text(p_class, p_method, p_result.error, p_args.data()));
}

}  // namespace

Host::Host() {
  // A second host while one is current stops the program rather than sharing the state.
  if (host::current() != nullptr) host::fatal("one engine host at a time");
  state_ = std::make_unique<host::State>();
  host::set_current(state_.get());
  // engine_setup is true only while the engine's own classes register, and false again before any
  // test code runs.
  state_->engine_setup = true;
  host::setup_object_classes(*state_);
  host::setup_scene_classes(*state_);
  state_->engine_setup = false;
}

Host::~Host() {
  // The extension is unloaded first, so its terminators run while the scene and its objects still
  // exist.
  if (extension_loaded_) unload_extension();
  host::end_scene(*state_);
  // Registered resources are released before counting, so they do not show up as leftovers.
  state_->part<host::Files>().registered.clear();
  // Handles are listed before end_parts, while the rendering table still holds them, as "kind id"
  // strings.
  live_rids.clear();
  for (const auto& [id, e] : state_->part<host::Rendering>().rids)
    live_rids.push_back(std::string(host::rid_kind_name(e.kind)) + " " + std::to_string(id));
  state_->end_parts();
  // Objects are counted after end_parts, so only those surviving the state's own teardown are
  // listed.
  leftovers = alive();
  if (!leftovers.empty()) {
    std::string list;
    for (const std::string& c : leftovers) list += " " + c;
    std::fprintf(stderr, "engine host ended with %zu objects alive:%s\n", leftovers.size(), list.c_str());
  }
  if (!live_rids.empty()) {
    std::string list;
    for (const std::string& r : live_rids) list += ", " + r;
    std::fprintf(stderr, "engine host ended with %zu rendering handles alive%s\n", live_rids.size(),
                 list.c_str());
  }
  // Cleared last, so the next Host constructor's single-host check passes.
  host::set_current(nullptr);
}

CallResult Host::call(godot::Object* p_object, const godot::StringName& p_method,
                      const std::vector<Variant>& p_args) {
  CallResult r;
  std::vector<const Variant*> args = pointers(p_args);
  if (p_object == nullptr) {
    // A null object is refused under the class name "Nil" and nothing runs.
    r.error.error = GDEXTENSION_CALL_ERROR_INSTANCE_IS_NULL;
    report_refusal("Nil", p_method, r, args);
    return r;
  }
  // The class name is read before the call, so the error text does not need the object after its
  // method ran.
  godot::StringName cls = p_object->get_class();
  r.value = host::Access::call_checked(*p_object, p_method, args.data(), int64_t(args.size()), r.error);
  report_refusal(cls, p_method, r, args);
  return r;
}

CallResult Host::call_static(const godot::StringName& p_class, const godot::StringName& p_method,
                             const std::vector<Variant>& p_args) {
  CallResult r;
  std::vector<const Variant*> args = pointers(p_args);
  const godot::MethodBind* m = nullptr;
  // Walks from p_class up through its parents until one declares the method, so the most derived
  // declaration wins; an unknown class ends the walk with no method.
  for (const host::ClassRecord* c = state_->find_class(p_class); c != nullptr && m == nullptr;
       c = state_->find_class(c->parent))
    m = c->method(p_method);
  if (m == nullptr) {
    r.error.error = GDEXTENSION_CALL_ERROR_INVALID_METHOD;
  } else if (!m->is_static()) {
    // An instance method called through the class is refused as a call without an instance.
    r.error.error = GDEXTENSION_CALL_ERROR_INSTANCE_IS_NULL;
  } else {
    r.value = m->call(nullptr, args.data(), int64_t(args.size()), r.error);
  }
  report_refusal(p_class, p_method, r, args);
  return r;
}

CallResult Host::instantiate(const godot::StringName& p_class) {
  CallResult r;
  const host::ClassRecord* c = state_->find_class(p_class);
  if (c == nullptr || !c->instantiable) {
    r.error.error = GDEXTENSION_CALL_ERROR_INVALID_METHOD;
    // Unknown and non-instantiable classes are refused the same way, with the engine's message.
    host::engine_error("new", "Class '" + host::utf8(p_class) + "' cannot be instantiated.");
    return r;
  }
  r.value = Variant(c->create());
  return r;
}

void Host::flush_deferred() {
  // One call per turn: the lock is held only to pop, so a running call, or another thread, can
  // queue more and this loop runs them too, returning only once the queue is empty.
  for (;;) {
    host::DeferredCall call;
    {
      std::lock_guard lock(state_->deferred_mutex);
      if (state_->deferred.empty()) return;
      call = std::move(state_->deferred.front());
      state_->deferred.pop_front();
    }
    // The object is looked up by id when the call runs; one freed since queuing gives null.
    godot::Object* o = godot::ObjectDB::get_instance(call.object_id);
    // Logged as they run (they may be queued from any thread; the log is the
    // main thread's).
    if (host::logging()) {
      std::vector<Variant> logged{Variant(call.method)};
      logged.insert(logged.end(), call.args.begin(), call.args.end());
      host::record("Object", o == nullptr ? "call_deferred_dropped" : "call_deferred", call.object_id,
                   std::move(logged));
    }
    if (o == nullptr) {
      std::lock_guard lock(state_->deferred_mutex);
      // Calls to freed objects are kept for dropped(), never run and never reported as errors.
      state_->dropped.push_back(std::move(call));
      continue;
    }
    std::vector<const Variant*> args = pointers(call.args);
    GDExtensionCallError error;
    godot::StringName cls = o->get_class();
    host::Access::call_checked(*o, call.method, args.data(), int64_t(args.size()), error);
    // A failed call prints the engine's error but does not stop the calls after it.
    if (error.error != GDEXTENSION_CALL_OK)
      host::engine_error("call_deferred", "Error calling deferred method: " +
                                              host::call_error_text(cls, call.method, error, args.data()));
  }
}

std::vector<host::DeferredCall> Host::dropped() const {
  std::lock_guard lock(state_->deferred_mutex);
  // A copy taken under the lock, so other threads may keep queuing.
  return state_->dropped;
}

std::vector<Message> Host::messages() const {
  std::lock_guard lock(state_->messages_mutex);
  return state_->messages;
}

size_t Host::count(Origin p_origin, Kind p_kind) const {
  std::lock_guard lock(state_->messages_mutex);
  size_t n = 0;
  // The bool adds 1 only when both origin and kind match.
  for (const Message& m : state_->messages) n += m.origin == p_origin && m.kind == p_kind;
  return n;
}

void Host::clear_messages() {
  std::lock_guard lock(state_->messages_mutex);
  state_->messages.clear();
}

std::vector<Emission> Host::emissions() const { return state_->emissions; }

std::vector<std::string> Host::alive() const {
  std::lock_guard lock(state_->objects_mutex);
  std::vector<std::string> out;
  const auto& own = state_->part<host::Scene>().own;
  for (const auto& [id, o] : state_->objects)
    if (own.count(id) == 0) out.push_back(host::utf8(o->get_class()));
  return out;
}

bool Host::load_extension(GDExtensionInitializationFunction p_entry) {
  // Only one extension at a time; a second load is refused and leaves the first in place.
  if (extension_loaded_) {
    host::engine_error("load_extension", "An extension is already loaded.");
    return false;
  }
  // Reset before the entry fills it, so nothing from an earlier extension remains.
  extension_ = GDExtensionInitialization{};
  // The entry gets no_interface as its lookup and this host as its library handle; it must return
  // true and set an initializer.
  if (!p_entry(&no_interface, this, &extension_) || extension_.initialize == nullptr) {
    host::engine_error("load_extension", "The extension's entry function failed.");
    return false;
  }
  extension_loaded_ = true;
  levels_.clear();
  // loading_library names this host only while the initializers run; unload_extension later
  // removes the classes whose library is this host.
  state_->loading_library = this;
  for (auto level : {GDEXTENSION_INITIALIZATION_CORE, GDEXTENSION_INITIALIZATION_SERVERS,
                     GDEXTENSION_INITIALIZATION_SCENE}) {
    extension_.initialize(extension_.userdata, level);
    // Each level is recorded after its initializer returns, in the order core, servers, scene.
    levels_.push_back(level);
  }
  state_->loading_library = nullptr;
  return true;
}

void Host::unload_extension() {
  if (!extension_loaded_) return;
  // Reverse of load order; a missing terminator is skipped.
  for (auto level : {GDEXTENSION_INITIALIZATION_SCENE, GDEXTENSION_INITIALIZATION_SERVERS,
                     GDEXTENSION_INITIALIZATION_CORE})
    if (extension_.deinitialize != nullptr) extension_.deinitialize(extension_.userdata, level);
  auto& order = state_->class_order;
  // class_order and classes lose each of this library's classes together, keeping them in step;
  // erase returns the next position, so no entry is skipped.
  for (auto it = order.begin(); it != order.end();) {
    auto c = state_->classes.find(*it);
    if (c->second->library == this) {
      state_->classes.erase(c);
      it = order.erase(it);
    } else {
      ++it;
    }
  }
  // A new load_extension is allowed again.
  extension_loaded_ = false;
}

const std::vector<std::string>& last_host_leftovers() { return leftovers; }
const std::vector<std::string>& last_host_live_rids() { return live_rids; }

void connect(godot::Object* p_object, const godot::StringName& p_signal, host::Handler p_handler) {
  // Handlers are appended and keyed by instance id, so several handlers for one signal all stay.
  host::state().handlers.emplace_back(p_object->get_instance_id(), p_signal, std::move(p_handler));
}

std::optional<ClassInfo> class_info(const std::string& p_class) {
  const host::State& s = host::state();
  auto it = s.classes.find(p_class);
  // Unknown classes give nullopt instead of an empty table.
  if (it == s.classes.end()) return std::nullopt;
  const host::ClassRecord& c = *it->second;
  ClassInfo info{host::utf8(c.name), host::utf8(c.parent), c.instantiable, {}, {}, {}};
  for (const auto& bind : c.methods) {
    const host::Access::BindView m = host::Access::view(*bind);
    MethodView v{host::utf8(m.name), {}, m.default_arguments, m.return_type, m.has_return, m.flags};
    // Argument names, types and classes are parallel lists read by one index.
    for (size_t i = 0; i < m.argument_names.size(); ++i)
      v.arguments.push_back(
          {host::utf8(m.argument_names[i]), m.argument_types[i], host::utf8(m.argument_classes[i])});
    info.methods.push_back(std::move(v));
  }
  for (const auto& p : c.properties)
    info.properties.push_back(
        {host::utf8(p.info.name), p.info.type, host::utf8(p.setter), host::utf8(p.getter)});
  for (const auto& sig : c.signals) {
    SignalView v{host::utf8(sig.name), {}};
    for (const auto& a : sig.arguments)
      v.arguments.push_back({host::utf8(a.name), a.type, host::utf8(a.class_name)});
    info.signals.push_back(std::move(v));
  }
  return info;
}

// --- Values from fuzz input ---------------------------------------------------

uint64_t ByteReader::u64() {
  uint64_t v = 0;
  // Big-endian, and reads past the end give 0: input 01 02 and nothing more yields
  // 0x0102000000000000.
  for (int i = 0; i < 8; ++i) v = (v << 8) | byte();
  return v;
}

std::string ByteReader::bytes(size_t p_count) {
  std::string s;
  while (p_count-- > 0 && !empty()) s += char(byte());
  return s;
}

namespace {

// Containers nest at most four deep; one at the limit stays empty.
constexpr int MAX_BUILD_DEPTH = 4;
// Element counts come from byte % 8, so 0 to 7.
constexpr int MAX_ELEMENTS = 8;

int64_t read_int(ByteReader& r) {
  static constexpr int64_t SPECIAL[] = {0,
                                        1,
                                        -1,
                                        2147483647,
                                        -2147483648LL,
                                        2147483648LL,
                                        -2147483649LL,
                                        std::numeric_limits<int64_t>::max(),
                                        std::numeric_limits<int64_t>::min()};
  uint8_t b = r.byte();
  // A byte of 0 to 8 picks a listed value (2 gives -1); any other byte reads eight more bytes as
  // the value. An exhausted reader yields 0.
  if (b < std::size(SPECIAL)) return SPECIAL[b];
  return static_cast<int64_t>(r.u64());
}

double read_float(ByteReader& r) {
  static constexpr double SPECIAL[] = {0.0,
                                       -0.0,
                                       std::numeric_limits<double>::quiet_NaN(),
                                       std::numeric_limits<double>::infinity(),
                                       -std::numeric_limits<double>::infinity(),
                                       1e300,
                                       -2.7,
                                       3e9,
                                       std::numeric_limits<double>::denorm_min()};
  uint8_t b = r.byte();
  // Likewise 0 gives 0.0 and 2 gives NaN; otherwise the eight bytes become the double's raw bits,
  // so any bit pattern can appear.
  if (b < std::size(SPECIAL)) return SPECIAL[b];
  uint64_t bits = r.u64();
  double d;
  std::memcpy(&d, &bits, sizeof d);
  return d;
}

godot::String read_string(ByteReader& r) {
  // Length is byte % 16, so 0 to 15 raw bytes, passed on without any UTF-8 check.
  std::string raw = r.bytes(r.byte() % 16);
  return godot::String::utf8(raw.data(), int(raw.size()));
}

godot::real_t real(ByteReader& r) { return godot::real_t(read_float(r)); }
// Braced lists evaluate left to right, so x is read before y (and z).
godot::Vector2 vec2(ByteReader& r) { return {real(r), real(r)}; }
godot::Vector3 vec3(ByteReader& r) { return {real(r), real(r), real(r)}; }
godot::Color color(ByteReader& r) { return {real(r), real(r), real(r), real(r)}; }

template <class P, class F>
P packed(ByteReader& r, F element) {
  P p;
  // Elements are read in order until the count runs out; past the end each element is built from
  // zero bytes.
  for (int n = r.byte() % MAX_ELEMENTS; n > 0; --n) p.push_back(element(r));
  return p;
}

Variant build(ByteReader& r, std::vector<Variant>& enclosing) {
  using T = Variant::Type;
  static constexpr T TYPES[] = {T::NIL,
                                T::BOOL,
                                T::INT,
                                T::FLOAT,
                                T::STRING,
                                T::VECTOR2,
                                T::VECTOR2I,
                                T::RECT2,
                                T::VECTOR3,
                                T::VECTOR3I,
                                T::AABB,
                                T::BASIS,
                                T::TRANSFORM3D,
                                T::PROJECTION,
                                T::COLOR,
                                T::STRING_NAME,
                                T::RID,
                                T::OBJECT,
                                T::DICTIONARY,
                                T::ARRAY,
                                T::PACKED_BYTE_ARRAY,
                                T::PACKED_INT32_ARRAY,
                                T::PACKED_INT64_ARRAY,
                                T::PACKED_FLOAT32_ARRAY,
                                T::PACKED_FLOAT64_ARRAY,
                                T::PACKED_STRING_ARRAY,
                                T::PACKED_VECTOR2_ARRAY,
                                T::PACKED_VECTOR3_ARRAY,
                                T::PACKED_COLOR_ARRAY};
  uint8_t pick = r.byte();
  // Past the type codes: a reference to an enclosing container.
  if (pick >= std::size(TYPES) && !enclosing.empty()) return enclosing[pick % enclosing.size()];
  switch (TYPES[pick % std::size(TYPES)]) {
    case T::NIL:
      return Variant();
    case T::BOOL:
      // An odd byte gives true.
      return Variant(r.byte() % 2 == 1);
    case T::INT:
      return Variant(read_int(r));
    case T::FLOAT:
      return Variant(read_float(r));
    case T::STRING:
      return Variant(read_string(r));
    case T::VECTOR2:
      return Variant(vec2(r));
    case T::VECTOR2I:
      // Each int is read whole, then truncated to 32 bits.
      return Variant(godot::Vector2i(int32_t(read_int(r)), int32_t(read_int(r))));
    case T::RECT2:
      return Variant(godot::Rect2(vec2(r), vec2(r)));
    case T::VECTOR3:
      return Variant(vec3(r));
    case T::VECTOR3I:
      return Variant(godot::Vector3i(int32_t(read_int(r)), int32_t(read_int(r)), int32_t(read_int(r))));
    case T::AABB:
      return Variant(godot::AABB(vec3(r), vec3(r)));
    case T::BASIS:
      return Variant(godot::Basis(vec3(r), vec3(r), vec3(r)));
    case T::TRANSFORM3D:
      return Variant(godot::Transform3D(godot::Basis(vec3(r), vec3(r), vec3(r)), vec3(r)));
    case T::PROJECTION: {
      godot::Projection p;
      for (auto& c : p.columns) c = godot::Vector4(real(r), real(r), real(r), real(r));
      return Variant(p);
    }
    case T::COLOR:
      return Variant(color(r));
    case T::STRING_NAME:
      return Variant(godot::StringName(read_string(r)));
    case T::RID:
      return Variant(engine::ValueAccess::rid(r.u64()));
    case T::OBJECT:
      // Without a host no byte is read; with one, an odd byte gives a fresh RefCounted and an even
      // byte a null object.
      if (host::current() != nullptr && r.byte() % 2 == 1) return Variant(memnew(godot::RefCounted));
      return Variant(static_cast<const godot::Object*>(nullptr));
    case T::DICTIONARY: {
      godot::Dictionary d;
      // At the depth limit the dictionary stays empty, but its read-only byte is still read.
      if (enclosing.size() < MAX_BUILD_DEPTH) {
        // The pushed copy shares d's storage, so back-references picked by nested builds point at
        // d itself.
        enclosing.push_back(d);
        // Stops early when input ends, rather than filling with entries built from zeros.
        for (int n = r.byte() % MAX_ELEMENTS; n > 0 && !r.empty(); --n) {
          // The key is built before its value, and may be any Variant, containers included.
          Variant k = build(r, enclosing);
          d[k] = build(r, enclosing);
        }
        // Popped so that sibling values cannot refer back to this dictionary.
        enclosing.pop_back();
      }
      // One byte in four locks the container after filling; an exhausted reader returns 0, so
      // containers finished at the end of input are read-only.
      if (r.byte() % 4 == 0) d.make_read_only();
      return d;
    }
    case T::ARRAY: {
      godot::Array a;
      if (enclosing.size() < MAX_BUILD_DEPTH) {
        enclosing.push_back(a);
        for (int n = r.byte() % MAX_ELEMENTS; n > 0 && !r.empty(); --n) a.push_back(build(r, enclosing));
        enclosing.pop_back();
      }
      // Same rule as for dictionaries: locked after filling, always once input has run out.
      if (r.byte() % 4 == 0) a.make_read_only();
      return a;
    }
    case T::PACKED_BYTE_ARRAY:
      return packed<godot::PackedByteArray>(r, [](ByteReader& b) { return b.byte(); });
    case T::PACKED_INT32_ARRAY:
      return packed<godot::PackedInt32Array>(r, [](ByteReader& b) { return int32_t(read_int(b)); });
    case T::PACKED_INT64_ARRAY:
      // read_int already matches the element callback's shape and is passed directly.
      return packed<godot::PackedInt64Array>(r, read_int);
    case T::PACKED_FLOAT32_ARRAY:
      return packed<godot::PackedFloat32Array>(r, real);
    case T::PACKED_FLOAT64_ARRAY:
      return packed<godot::PackedFloat64Array>(r, read_float);
    case T::PACKED_STRING_ARRAY:
      return packed<godot::PackedStringArray>(r, read_string);
    case T::PACKED_VECTOR2_ARRAY:
      return packed<godot::PackedVector2Array>(r, vec2);
    case T::PACKED_VECTOR3_ARRAY:
      return packed<godot::PackedVector3Array>(r, vec3);
    case T::PACKED_COLOR_ARRAY:
      return packed<godot::PackedColorArray>(r, color);
    default:
      return Variant();
  }
}

void break_cycles(const Variant& p_value, std::set<const void*>& seen) {
  // Only Arrays and Dictionaries are emptied; other values pass through untouched.
  if (auto* a = std::get_if<godot::Array>(&ValueAccess::storage(p_value))) {
    auto* data = const_cast<ValueAccess::ArrayData*>(ValueAccess::data(*a));
    // Storage addresses already seen return at once, which ends the walk through self-references.
    if (!seen.insert(data).second) return;
    // The items are moved out and the storage emptied before recursing, so nested references meet
    // an empty container; the moved items are released when this call returns.
    std::vector<Variant> items = std::move(data->items);
    data->items.clear();
    for (const Variant& v : items) break_cycles(v, seen);
  } else if (auto* d = std::get_if<godot::Dictionary>(&ValueAccess::storage(p_value))) {
    auto* data = const_cast<ValueAccess::DictionaryData*>(ValueAccess::data(*d));
    if (!seen.insert(data).second) return;
    ValueAccess::DictionaryData::Entries entries = std::move(data->entries);
    // Emptied before the walk, as with arrays, so cycles through keys or values stop here.
    data->clear();
    for (const auto& [k, v] : entries) {
      break_cycles(k, seen);
      break_cycles(v, seen);
    }
  }
}

}  // namespace

Variant variant_from_bytes(ByteReader& p_reader) {
  // An empty stack marks the top level, where a high pick wraps to a type.
  std::vector<Variant> enclosing;
  return build(p_reader, enclosing);
}

Variant variant_from_bytes(const uint8_t* p_data, size_t p_size) {
  ByteReader r(p_data, p_size);
  return variant_from_bytes(r);
}

void break_cycles(const Variant& p_value) {
  std::set<const void*> seen;
  // A fresh set per call, so values emptied in an earlier call are walked again.
  break_cycles(p_value, seen);
}

bool same(const godot::Array& a, const godot::Array& b) { return ValueAccess::same(a, b); }
bool same(const godot::Dictionary& a, const godot::Dictionary& b) { return ValueAccess::same(a, b); }
std::u32string chars(const godot::String& p_text) { return ValueAccess::chars(p_text); }
godot::RID rid(uint64_t p_id) { return ValueAccess::rid(p_id); }

}  // namespace engine::testing

namespace godot {

void PrintTo(const Variant& p_value, std::ostream* p_out) {
  *p_out << engine::host::utf8(Variant::get_type_name(p_value.get_type())) << " "
         << engine::host::utf8(p_value.stringify());
}

void PrintTo(const String& p_value, std::ostream* p_out) {
  *p_out << '"' << engine::host::utf8(p_value) << '"';
}

}  // namespace godot
