/*
 * Keeps the one running host in a process-wide pointer and gives the rest of the engine its
 * lookups: classes by name, methods along an object's class chain, and scripts per object. It also
 * holds the message sink, the fatal abort and the main-thread guard. The state must be installed
 * with set_current before state(), find_method or the part accessors are used; report,
 * require_main_thread, attach_script and script_of instead fall back quietly when no host runs.
 * Call errors are turned into the text the engine prints for a script's call.
 */
#include "engine/src/host/host.hpp"

#include "engine/src/host/access.hpp"

#include <atomic>
#include <cstdio>
#include <cstdlib>

namespace engine::host {

namespace {
// Atomic because report and require_main_thread read the pointer from any thread while the main
// thread installs or clears it.
std::atomic<State*> current_state{nullptr};
// Each State takes the next value in its constructor, so serials start at 1 and no two hosts in
// one process share one.
std::atomic<uint64_t> next_serial{1};
}  // namespace

// Linear search in registration order, so the first bind with the name wins; only this class's own
// binds are searched, and find_method walks the parents.
const godot::MethodBind* ClassRecord::method(const godot::StringName& p_name) const {
  for (const auto& m : methods)
    if (Access::view(*m).name == p_name) return m.get();
  return nullptr;
}

const PropertyRecord* ClassRecord::property(const godot::StringName& p_name) const {
  for (const auto& p : properties)
    if (p.info.name == p_name) return &p;
  return nullptr;
}

const godot::MethodInfo* ClassRecord::signal(const godot::StringName& p_name) const {
  for (const auto& s : signals)
    if (s.name == p_name) return &s;
  return nullptr;
}

// The constructing thread becomes the main thread that require_main_thread checks against.
State::State() : main_thread(std::this_thread::get_id()), serial(next_serial++) {}

State::~State() { end_parts(); }

// Pops from the back so the newest part is destroyed first; the index is cleared only afterwards,
// so a part's destructor that calls part<T>() for an older part still finds it.
void State::end_parts() {
  while (!parts_.empty()) parts_.pop_back();
  part_index_.clear();
}

// The table is keyed by the name's UTF-8 text, so two StringNames with the same text find the same
// record.
const ClassRecord* State::find_class(const godot::StringName& p_name) const {
  auto it = classes.find(utf8(p_name));
  return it == classes.end() ? nullptr : it->second.get();
}

ClassRecord* State::find_class(const godot::StringName& p_name) {
  auto it = classes.find(utf8(p_name));
  return it == classes.end() ? nullptr : it->second.get();
}

State* current() { return current_state.load(); }

State& state() {
  State* s = current_state.load();
  if (s == nullptr) fatal("no engine host is running");
  return *s;
}

void set_current(State* p_state) { current_state.store(p_state); }

// Without a host, a print carries no label, while an error or warning is prefixed. With a host,
// every message is kept, under the lock, because values print from any thread; an error or warning
// is marked suppressed while print_error_messages is off, and a print never is.
void report(Kind p_kind, Origin p_origin, std::string_view p_function, std::string_view p_text) {
  State* s = current();
  if (s == nullptr) {
    const char* label = p_kind == Kind::error ? "ERROR: " : (p_kind == Kind::warning ? "WARNING: " : "");
    std::fprintf(stderr, "%s%.*s: %.*s\n", label, int(p_function.size()), p_function.data(),
                 int(p_text.size()), p_text.data());
    return;
  }
  std::lock_guard lock(s->messages_mutex);
  bool suppressed = p_kind != Kind::print && !s->print_error_messages;
  s->messages.push_back(Message{p_kind, std::string(p_function), std::string(p_text), p_origin, suppressed});
}

void fatal(std::string_view p_text) {
  std::fprintf(stderr, "%.*s\n", int(p_text.size()), p_text.data());
  // Flushed before abort, which runs no stream cleanup, so the text reaches the stream.
  std::fflush(stderr);
  std::abort();
}

void require_main_thread(const char* p_function) {
  State* s = current();
  if (s != nullptr && std::this_thread::get_id() != s->main_thread)
    fatal(std::string("engine call off the main thread: ") + p_function);
}

// The CharString's length leaves out its terminator, so the string holds exactly the encoded
// bytes.
std::string utf8(const godot::String& p_text) {
  godot::CharString c = p_text.utf8();
  return std::string(c.get_data(), static_cast<size_t>(c.length()));
}

void attach_script(const godot::Object* p_object, Script* p_script) {
  State* s = current();
  if (s == nullptr) return;
  // A null script removes the entry instead of storing null, so script_of never finds a null
  // record.
  if (p_script != nullptr)
    s->scripts[p_object] = p_script;
  else
    s->scripts.erase(p_object);
}

Script* script_of(const godot::Object* p_object) {
  State* s = current();
  // The emptiness check skips hashing the pointer in the common case of no scripts at all.
  if (s == nullptr || s->scripts.empty()) return nullptr;
  auto it = s->scripts.find(p_object);
  return it == s->scripts.end() ? nullptr : it->second;
}

const godot::MethodBind* find_method(const godot::Object* p_object, const godot::StringName& p_name) {
  const State& s = state();
  // The first record along the object's chain that has the name wins; a chain entry missing from
  // the class table is skipped.
  for (const godot::StringName& cls : Access::class_chain(*p_object)) {
    if (const ClassRecord* c = s.find_class(cls)) {
      if (const godot::MethodBind* m = c->method(p_name)) return m;
    }
  }
  return nullptr;
}

std::string call_error_text(const godot::StringName& p_class, const godot::StringName& p_method,
                            const GDExtensionCallError& p_error, const godot::Variant* const* p_args) {
  std::string fn = "'" + utf8(p_method) + "' in base '" + utf8(p_class) + "'";
  switch (p_error.error) {
    case GDEXTENSION_CALL_ERROR_INVALID_METHOD:
      return "Invalid call. Nonexistent function " + fn + ".";
    case GDEXTENSION_CALL_ERROR_INVALID_ARGUMENT: {
      // p_error.argument is zero-based and indexes p_args, so p_args must hold at least that many
      // arguments; the text counts from one, so index 0 prints as "argument 1".
      auto given = godot::Variant::get_type_name(p_args[p_error.argument]->get_type());
      auto expected = godot::Variant::get_type_name(static_cast<godot::Variant::Type>(p_error.expected));
      return "Invalid type in function " + fn + ". Cannot convert argument " +
             std::to_string(p_error.argument + 1) + " from " + utf8(given) + " to " + utf8(expected) + ".";
    }
    case GDEXTENSION_CALL_ERROR_TOO_MANY_ARGUMENTS:
    case GDEXTENSION_CALL_ERROR_TOO_FEW_ARGUMENTS:
      return "Invalid call to function " + fn + ". Expected " + std::to_string(p_error.expected) +
             " argument(s).";
    case GDEXTENSION_CALL_ERROR_INSTANCE_IS_NULL:
      return "Invalid call to function " + fn + ". Instance is null.";
    case GDEXTENSION_CALL_ERROR_METHOD_NOT_CONST:
      return "Invalid call to function " + fn + ". Method is not const.";
    // A call that succeeded has no error text, so the empty string is returned.
    case GDEXTENSION_CALL_OK:
      break;
  }
  return std::string();
}

}  // namespace engine::host
