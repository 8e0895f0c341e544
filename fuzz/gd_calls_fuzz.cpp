// Script calls with arbitrary arguments: every instantiable class of the
// extension's list plus the helper's sample class, instantiated as a script
// does, and methods picked from the helper's tables (and unknown names),
// with argument lists of any types and count. Nothing may crash or let an
// exception out, every hold is free after every call, a static method gives
// a value of its declared type, and the audio class's calls never build a
// second audio core while the first one's node lives.

#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include <godot_cpp/variant/utility_functions.hpp>

#include "engine/src/testing/testing.hpp"
#include "fuzz/gd_calls_skip.hpp"
#include "gd/src/audio/audio.hpp"
#include "gd/src/lib/bind.hpp"
#include "gd/src/lib/extension.hpp"
#include "gd/tests/bind_sample.hpp"

namespace {

using namespace godot;
namespace bind = gd::lib::bind;
namespace et = engine::testing;

GDExtensionBool fuzz_entry(GDExtensionInterfaceGetProcAddress p_get_proc_address,
                           GDExtensionClassLibraryPtr p_library,
                           GDExtensionInitialization* r_initialization) {
  return gd::lib::extension::init_library(p_get_proc_address, p_library, r_initialization,
                                          [](ModuleInitializationLevel p_level) {
                                            auto list = gd::lib::extension::script_classes();
                                            list.push_back(&gd_test::register_target);
                                            list.push_back(&gd_test::register_sample);
                                            gd::CorvanthExtension::initialize(p_level, list);
                                          });
}

et::Host& host() {
  static et::Host* h = [] {
    auto* made = new et::Host;
    if (!made->load_extension(&fuzz_entry)) std::abort();
    return made;
  }();
  return *h;
}

// The node of the audio core the calls brought up, across inputs.
uint64_t audio_node = 0;

bool returns_its_type(const char* p_class, size_t p_row, const Variant& p_value) {
  const auto info = et::class_info(p_class);
  if (!info || p_row >= info->methods.size()) return false;
  const et::MethodView& m = info->methods[p_row];
  if (!m.has_return) return p_value.get_type() == Variant::NIL;
  return m.return_type == Variant::NIL || m.return_type == p_value.get_type();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  et::Host& h = host();
  const auto& tables = bind::tables();
  et::ByteReader r(data, size);
  while (!r.empty()) {
    const bind::ClassDecl& decl = *tables[r.byte() % tables.size()];
    const size_t pick = r.byte() % (decl.methods.size() + 1);
    const bind::Method* row = pick < decl.methods.size() ? &decl.methods[pick] : nullptr;
    if (row != nullptr && gd_fuzz::SKIPPED_METHODS().count(std::string(decl.name) + "." + row->script_name()))
      continue;
    std::vector<Variant> args;
    for (int n = r.byte() % 5; n > 0; --n) args.push_back(et::variant_from_bytes(r));
    const StringName method = row != nullptr ? StringName(row->script_name()) : StringName("no_such_method");

    if (row != nullptr && row->kind() == bind::Kind::static_) {
      const et::CallResult result = h.call_static(decl.name, method, args);
      // A static method that ran gives a value of its declared type (nil
      // only where it declares a Variant).
      if (result.ok() && !returns_its_type(decl.name, pick, result.value)) std::abort();
    } else if (decl.instantiable) {
      Variant held = h.instantiate(decl.name).value;
      Object* object = held;
      h.call(object, method, args);
      auto* holdable = dynamic_cast<bind::Holdable*>(object);
      if (holdable == nullptr || !holdable->hold_free()) std::abort();
      h.flush_deferred();
      if (object != nullptr && Object::cast_to<RefCounted>(object) == nullptr) memdelete(object);
    }
    for (const Variant& v : args) et::break_cycles(v);
    h.clear_messages();
    if (const auto& core = gd::audio::CORE.core) {
      if (audio_node != 0 && core->node_id != audio_node &&
          UtilityFunctions::is_instance_id_valid(int64_t(audio_node)))
        std::abort();
      audio_node = core->node_id;
    }
  }
  return 0;
}
