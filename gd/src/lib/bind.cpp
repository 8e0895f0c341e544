/*
 * Implements the registration side of the binding helper. A function-local registry keyed by class
 * name keeps each class's declaration and the RowState of each accepted row. begin_class sets the
 * class being bound and bind_table binds its rows, signals and properties before clearing it; each
 * row's binder calls prepare_row, which reads that class name. Rows live behind unique_ptrs, so
 * the RowState pointer a wrapper keeps does not move when the vector grows. Holds and argument
 * checks report through the engine's error print, naming "Class.method".
 */
#include "gd/src/lib/bind.hpp"

#include <map>
#include <memory>

#include <godot_cpp/core/error_macros.hpp>

namespace gd::lib::bind {

namespace {

// One per registered class: its declaration and the states of its accepted rows.
struct ClassEntry {
  const ClassDecl* decl = nullptr;
  std::vector<std::unique_ptr<RowState>> rows;
};

// The class tables: built at registration, read-only afterwards.
struct Registry {
  // Looked up by name; order keeps first-registration order for tables().
  std::map<std::string, ClassEntry> classes;
  std::vector<const ClassDecl*> order;
  std::string binding;  // the class whose rows are being bound
};

Registry& registry() {
  // Built on first use, so any registration call finds it constructed.
  static Registry r;
  return r;
}

void print(const std::string& p_reporting, const std::string& p_text) {
  // __FILE__ and __LINE__ name this file; p_reporting carries the name that tells the calls apart.
  godot::_err_print_error(p_reporting.c_str(), __FILE__, __LINE__, p_text.c_str());
}

std::string text(const godot::StringName& p_name) {
  godot::CharString c = godot::String(p_name).utf8();
  return c.get_data();
}

std::string argument(const RowState& p_row, size_t p_index) {
  // Numbered from 1: index 0 named "size" reads "argument 1 'size'".
  return "argument " + std::to_string(p_index + 1) + " '" + p_row.args[p_index].name + "'";
}

// Compares by content; -1 when the row names no such argument.
int index_of(const Method& p_row, const std::string& p_name) {
  for (size_t i = 0; i < p_row.args.size(); ++i)
    if (p_row.args[i] == p_name) return int(i);
  return -1;
}

}  // namespace

const std::vector<const ClassDecl*>& tables() { return registry().order; }

const ClassDecl* table(const std::string& p_class) {
  auto it = registry().classes.find(p_class);
  return it == registry().classes.end() ? nullptr : it->second.decl;
}

Hold::Hold(Holdable& p_object, Mode p_mode, const char* p_reporting) : object_(p_object), mode_(p_mode) {
  // Exclusive needs no hold of any kind, shared only needs no exclusive one, so shared holds
  // stack: after two shared holds shared_ is 2 and an exclusive request is refused.
  bool free = p_mode == Mode::exclusive ? object_.hold_free() : !object_.exclusive_;
  if (!free) {
    print(p_reporting, std::string("refused: the object is held by a call in progress (") +
                           (object_.exclusive_ ? "exclusively" : "shared") +
                           "); a call back into it must be deferred.");
    // taken_ stays false, so the destructor releases nothing.
    return;
  }
  taken_ = true;
  if (p_mode == Mode::exclusive)
    object_.exclusive_ = true;
  else
    ++object_.shared_;
}

Hold::~Hold() {
  if (!taken_) return;
  if (mode_ == Mode::exclusive)
    object_.exclusive_ = false;
  else
    --object_.shared_;
}

namespace detail {

bool check_range(const RowState& p_row, size_t p_index, int64_t p_value) {
  const ArgState& arg = p_row.args[p_index];
  // Inclusive bounds: for unsigned 8-bit, 255 passes and 256 is refused.
  if (p_value >= arg.lo && p_value <= arg.hi) return true;
  print(p_row.reporting, argument(p_row, p_index) + ": expected an int within the " + arg.range +
                             " range, got " + std::to_string(p_value) + ".");
  return false;
}

bool check_non_null(const RowState& p_row, size_t p_index, bool p_present) {
  if (p_present) return true;
  print(p_row.reporting, argument(p_row, p_index) + ": expected an object of class " +
                             p_row.args[p_index].class_name + ", got null.");
  return false;
}

void report_exception(const RowState& p_row, const char* p_what) {
  print(p_row.reporting, std::string("failed: ") + p_what);
}

void report_barrier(const char* p_reporting, const char* p_what) {
  print(p_reporting, std::string("failed: ") + p_what);
}

bool begin_class(const ClassDecl& p_decl, const godot::StringName& p_engine_parent) {
  // A base that differs from the engine parent registers nothing at all.
  if (p_engine_parent != godot::StringName(p_decl.base)) {
    print(std::string(p_decl.name), std::string("the declaration names the base ") + p_decl.base +
                                        " but the class derives from " + text(p_engine_parent) +
                                        "; not registered.");
    return false;
  }
  Registry& r = registry();
  // Registering a name again replaces its declaration and drops its rows, but keeps its first
  // place in order.
  auto [it, fresh] = r.classes.try_emplace(p_decl.name);
  it->second.decl = &p_decl;
  it->second.rows.clear();
  if (fresh) r.order.push_back(&p_decl);
  // Stays set until bind_table clears it; prepare_row and binding_class read it in between.
  r.binding = p_decl.name;
  return true;
}

const char* binding_class() { return registry().binding.c_str(); }

const RowState* prepare_row(const Method& p_row, const std::vector<ParamFacts>& p_params) {
  Registry& r = registry();
  auto state = std::make_unique<RowState>();
  // A row without a name still reports as "Class.?".
  state->reporting = r.binding + "." + (p_row.script_name() != nullptr ? p_row.script_name() : "?");
  auto refuse = [&](const std::string& why) {
    print(state->reporting, why + "; the method is not bound.");
    return nullptr;
  };
  if (p_row.script_name() == nullptr || *p_row.script_name() == '\0') return refuse("the row has no name");
  // Facts are matched to names by position, so the counts must agree first.
  if (p_row.args.size() != p_params.size())
    return refuse("the row names " + std::to_string(p_row.args.size()) + " arguments, its function takes " +
                  std::to_string(p_params.size()));
  for (size_t i = 0; i < p_params.size(); ++i) {
    const ParamFacts& f = p_params[i];
    ArgState a;
    a.name = p_row.args[i];
    a.range_checked = f.narrow_int;
    a.lo = f.lo;
    a.hi = f.hi;
    a.range = f.range;
    if (f.object) a.class_name = text(f.class_name);
    state->args.push_back(std::move(a));
  }
  for (const char* name : p_row.wrapping) {
    int i = index_of(p_row, name);
    // An unknown name gives -1 and is refused before p_params is indexed.
    if (i < 0 || !p_params[i].narrow_int)
      return refuse(std::string("'") + name + "' is not an int argument narrower than 64 bits");
    // A wrapping argument skips the range check and is narrowed by plain conversion.
    state->args[i].range_checked = false;
  }
  for (const char* name : p_row.non_null) {
    int i = index_of(p_row, name);
    if (i < 0 || !p_params[i].object) return refuse(std::string("'") + name + "' is not an object argument");
    state->args[i].non_null = true;
  }
  auto& rows = r.classes[r.binding].rows;
  rows.push_back(std::move(state));
  return rows.back().get();
}

godot::MethodDefinition definition(const Method& p_row) {
  godot::MethodDefinition d(p_row.script_name());
  for (const char* a : p_row.args) d.args.push_back(godot::StringName(a));
  return d;
}

void bind_table(const ClassDecl& p_decl) {
  // A refused row is skipped; the other rows still bind.
  for (const Method& m : p_decl.methods) m.fn.bind(m);
  for (const Signal& s : p_decl.signals) {
    godot::MethodInfo info(s.name);
    for (const SignalArg& a : s.args) info.arguments.emplace_back(a.type, a.name);
    godot::ClassDB::add_signal(p_decl.name, info);
  }
  // Setter and getter name methods of this class's table.
  for (const Property& p : p_decl.properties)
    godot::ClassDB::add_property(p_decl.name, godot::PropertyInfo(p.type, p.name), p.setter, p.getter);
  registry().binding.clear();
}

}  // namespace detail

}  // namespace gd::lib::bind
