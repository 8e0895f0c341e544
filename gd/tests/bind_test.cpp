/*
 * Tests of the binding helper using the Sample and Target classes from bind_sample.hpp. They check
 * that the engine's class table matches each declaration, that argument counts, types, int ranges
 * and non-null rules are checked before a method body runs, and that holds refuse calls back into
 * a held object. They also check that nothing thrown reaches the engine and that the extension
 * entry registers classes at the scene level. Each test uses a fresh recording host; messages are
 * told apart by origin, library or engine, and Sample's run counters show whether a body ran.
 */
#include <gtest/gtest.h>

#include <new>

#include <godot_cpp/classes/ref_counted.hpp>

#include "data/src/util/fatal.hpp"
#include "engine/src/testing/testing.hpp"
#include "gd/src/lib/bind.hpp"
#include "gd/src/lib/extension.hpp"
#include "gd/tests/bind_sample.hpp"

using namespace godot;
using namespace gd_test;
namespace bind = gd::lib::bind;
namespace et = engine::testing;

namespace {

// Counts the host's messages by origin: library ones are reports from the code under test, engine
// ones come from the host's own checks.
size_t library_errors(const et::Host& host) { return host.count(et::Origin::library); }
size_t engine_errors(const et::Host& host) { return host.count(et::Origin::engine); }

}  // namespace

struct BindRegistered : ::testing::Test {
  et::Host host;
  Ref<Sample> sample;
  Ref<Target> target;

  BindRegistered() {
    // Registers Target and then Sample, then makes one of each through the host as the engine
    // would.
    register_target();
    register_sample();
    sample = Ref<Sample>(host.instantiate("Sample").value);
    target = Ref<Target>(host.instantiate("Target").value);
  }
};

TEST_F(BindRegistered, TheEngineTableFollowsTheDeclaration) {
  auto info = et::class_info("Sample");
  ASSERT_TRUE(info.has_value());
  EXPECT_EQ(info->parent, "RefCounted");
  std::vector<std::string> names;
  for (const auto& m : info->methods) names.push_back(m.name);
  // Methods appear in declaration order, with blend under its script name mix.
  EXPECT_EQ(names, (std::vector<std::string>{"narrow", "look", "triple", "aim", "touch", "explode",
                                             "outer_normal", "outer_const", "announce", "sum3", "mix"}));
  std::vector<std::string> args;
  for (const auto& a : info->methods[0].arguments) args.push_back(a.name);
  EXPECT_EQ(args, (std::vector<std::string>{"small", "big", "f"}));
  EXPECT_EQ(info->methods[0].arguments[2].type, Variant::FLOAT);
  // Flags follow the C++ signature: a plain method is NORMAL, a const one adds CONST and a static
  // one adds STATIC; index 10 is mix, which binds the const blend.
  EXPECT_EQ(info->methods[0].flags, uint32_t(METHOD_FLAG_NORMAL));
  EXPECT_EQ(info->methods[1].flags, uint32_t(METHOD_FLAG_NORMAL | METHOD_FLAG_CONST));
  EXPECT_EQ(info->methods[2].flags, uint32_t(METHOD_FLAG_NORMAL | METHOD_FLAG_STATIC));
  EXPECT_EQ(info->methods[3].arguments[0].type, Variant::OBJECT);
  EXPECT_EQ(info->methods[3].arguments[0].class_name, "Target");  // from the function's parameter
  EXPECT_EQ(info->methods[10].flags, uint32_t(METHOD_FLAG_NORMAL | METHOD_FLAG_CONST));
  EXPECT_EQ(info->signals, (std::vector<et::SignalView>{{"ping", {{"value", Variant::INT, ""}}}}));
  ASSERT_EQ(et::class_info("Target")->methods.size(), 1u);
  EXPECT_EQ(et::class_info("Target")->methods[0].name, "id");
  // table returns the declaration object itself, not a copy.
  EXPECT_EQ(bind::table("Sample"), &Sample::declaration());
  EXPECT_EQ(bind::table("Target"), &Target::declaration());
  EXPECT_EQ(library_errors(host) + engine_errors(host), 0u);
}

TEST_F(BindRegistered, CallsAreCheckedBeforeTheyRun) {
  // A RefCounted that is not a Target, held in a Variant for the row that tests the engine's class
  // check.
  RefCounted* other = memnew(RefCounted);
  Variant other_held = other;
  struct Row {
    const char* method;
    std::vector<Variant> args;
    size_t library_prints;
    size_t engine_prints;
    const char* arg_name;  // named in the library's print
    Variant result;        // the row's empty value when the library refuses
  };
  // narrow's small is int32_t, so its limits pass while one past either limit, or 3e9, is refused
  // by the library naming 'small'; 3.0 converts to 3, and big keeps all 64 bits. Too few arguments
  // or a string for an int are refused by the engine with nil. aim's target is non_null, so null
  // or nil is refused. mix's seed wraps: (1<<32)+5 becomes 5, giving 255×10^12 + 5, and -(1<<32)-1
  // becomes -1.
  const Row rows[] = {
      {"narrow", {2147483647, 0, 0.0}, 0, 0, "", int64_t(2147483647)},
      {"narrow", {int64_t(-2147483648LL), 0, 0.0}, 0, 0, "", int64_t(-2147483648LL)},
      {"narrow", {int64_t(2147483648LL), 0, 0.0}, 1, 0, "'small'", int64_t(0)},
      {"narrow", {int64_t(-2147483649LL), 0, 0.0}, 1, 0, "'small'", int64_t(0)},
      {"narrow", {3e9, 0, 0.0}, 1, 0, "'small'", int64_t(0)},
      {"narrow", {3.0, 0, 0.0}, 0, 0, "", int64_t(3)},
      {"narrow", {0, int64_t(1) << 40, 2}, 0, 0, "", (int64_t(1) << 40) + 2},
      {"narrow", {1, 2}, 0, 1, "", Variant()},
      {"narrow", {"1", 2, 3.0}, 0, 1, "", Variant()},
      {"aim", {Variant(static_cast<Object*>(nullptr))}, 1, 0, "'target'", int64_t(0)},
      {"aim", {Variant()}, 1, 0, "'target'", int64_t(0)},
      {"aim", {other_held}, 0, 1, "", Variant()},  // the engine checks the class
      {"aim", {Variant(target)}, 0, 0, "", int64_t(7)},
      // Every int argument narrower than 64 bits is checked against its own
      // type's range unless its row declares it wrapping.
      {"mix", {255, (int64_t(1) << 32) + 5}, 0, 0, "", int64_t(255000000000005)},
      {"mix", {0, -(int64_t(1) << 32) - 1}, 0, 0, "", int64_t(-1)},
      {"mix", {256, 0}, 1, 0, "'level'", int64_t(0)},
      {"mix", {-1, 0}, 1, 0, "'level'", int64_t(0)},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(std::string(row.method) + " row " + std::to_string(&row - rows));
    host.clear_messages();
    auto runs_so_far = [&] { return sample->narrow_runs + sample->aim_runs + sample->blend_runs; };
    int before = runs_so_far();
    et::CallResult r = host.call(sample.ptr(), row.method, row.args);
    // A method body runs exactly when neither side prints, so the sum of the three run counters
    // rises by one or not at all.
    bool runs = row.library_prints == 0 && row.engine_prints == 0;
    EXPECT_EQ(runs_so_far() - before, runs ? 1 : 0);
    // A refused call returns 0 from the library for an int64_t method, or nil when the engine
    // refuses it.
    EXPECT_EQ(r.value, row.result);
    EXPECT_EQ(library_errors(host), row.library_prints);
    EXPECT_EQ(engine_errors(host), row.engine_prints);
    if (row.library_prints == 1) {
      auto m = host.messages();
      ASSERT_EQ(m.size(), 1u);
      // Library reports name the method as Sample.<name>, using the script name for mix, and quote
      // the refused argument.
      EXPECT_EQ(m[0].function, std::string("Sample.") + row.method);
      if (std::string(row.method) == "mix") {
        EXPECT_NE(m[0].text.find("within the unsigned 8-bit range"), std::string::npos) << m[0].text;
      }
      EXPECT_NE(m[0].text.find(row.arg_name), std::string::npos) << m[0].text;
    }
  }

  // triple is static, so calling it on the class and on an instance give the same 15 for 5.
  et::CallResult on_class = host.call_static("Sample", "triple", {5});
  et::CallResult on_instance = host.call(sample.ptr(), "triple", {5});
  EXPECT_EQ(on_class.value, Variant(15));
  EXPECT_EQ(on_instance.value, Variant(15));
  // No hold remains after all the refused and completed calls.
  EXPECT_TRUE(sample->hold_free());
}

// The engine takes a method's class from its member pointer: a wrapper
// handed over as a member of the ScriptClass base names the engine base,
// which the extension has not registered, and nothing is bound.
TEST_F(BindRegistered, ABindThroughTheEngineBaseIsRefused) {
  host.clear_messages();
  MethodBind* bound = ClassDB::bind_method(
      D_METHOD("touch_again"), &bind::ScriptClass<Sample, RefCounted>::wrap_normal<&Sample::touch, void>);
  EXPECT_EQ(bound, nullptr);
  auto m = host.messages();
  ASSERT_EQ(m.size(), 1u);
  EXPECT_EQ(m[0].origin, et::Origin::engine);
  // The only message is the engine's, naming RefCounted as unregistered.
  EXPECT_EQ(m[0].text, "Class 'RefCounted' doesn't exist.");
  EXPECT_FALSE(sample->has_method("touch_again"));
  for (const char* cls : {"RefCounted", "Sample"}) {
    const auto info = et::class_info(cls);
    for (const auto& method : info->methods) EXPECT_NE(method.name, "touch_again") << cls;
  }
}

TEST_F(BindRegistered, HoldsRefuseCallsBackIntoAHeldObject) {
  struct Row {
    const char* outer;
    const char* inner;
    bool inner_runs;
  };
  // Each row makes an outer method call an inner one by name on the same object: touch is refused
  // under either outer, while look is refused inside outer_normal but runs inside outer_const.
  const Row rows[] = {
      {"outer_normal", "touch", false},
      {"outer_const", "touch", false},
      {"outer_normal", "look", false},
      {"outer_const", "look", true},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(std::string(row.outer) + " > " + row.inner);
    host.clear_messages();
    int before = sample->touch_runs + sample->look_runs;
    // The outer call succeeds even when its inner call is refused; the refusal is one library
    // report named after the inner method.
    EXPECT_TRUE(host.call(sample.ptr(), row.outer, {row.inner}).ok());
    EXPECT_EQ(sample->touch_runs + sample->look_runs - before, row.inner_runs ? 1 : 0);
    EXPECT_EQ(library_errors(host), row.inner_runs ? 0u : 1u);
    if (!row.inner_runs) {
      EXPECT_EQ(host.messages()[0].function, std::string("Sample.") + row.inner);
    }
    EXPECT_TRUE(sample->hold_free());
    // After each row the hold is released and direct calls of touch and look both run, so the
    // total grows by 2, or by 3 when the inner look ran.
    EXPECT_TRUE(host.call(sample.ptr(), "touch").ok());
    EXPECT_TRUE(host.call(sample.ptr(), "look").ok());
    EXPECT_EQ(sample->touch_runs + sample->look_runs - before, row.inner_runs ? 3 : 2);
  }

  // A handler of a deferred signal runs after the call's hold is released.
  et::connect(sample.ptr(), "ping", [&](const std::vector<Variant>&) { sample->call("touch"); });
  int touched = sample->touch_runs;
  // announce defers emit_signal, so only flush_deferred runs the handler, after the call has
  // ended, and its touch is not refused.
  EXPECT_TRUE(host.call(sample.ptr(), "announce").ok());
  host.flush_deferred();
  EXPECT_EQ(sample->touch_runs, touched + 1);

  // A hold taken from outside, as the game view holds its Session.
  host.clear_messages();
  {
    // An exclusive hold taken from outside makes look on the held object be refused, and a second,
    // shared hold on it is not taken.
    bind::Hold hold(*sample.ptr(), bind::Hold::Mode::exclusive, "GameView._process");
    ASSERT_TRUE(hold.taken());
    host.call(sample.ptr(), "look");
    EXPECT_EQ(library_errors(host), 1u);
    bind::Hold second(*sample.ptr(), bind::Hold::Mode::shared, "GameView._process");
    EXPECT_FALSE(second.taken());
  }
  int looked = sample->look_runs;
  host.call(sample.ptr(), "look");
  EXPECT_EQ(sample->look_runs, looked + 1);
  // The last look runs, and the library count stands at 2, one more than after the refused look
  // inside the block.
  EXPECT_EQ(library_errors(host), 2u);
}

TEST_F(BindRegistered, NothingThrownReachesTheEngine) {
  for (int64_t how : {0, 1}) {
    host.clear_messages();
    et::CallResult r;
    // Both Fatal (how 0) and std::bad_alloc (how 1) are caught inside the binding: the call is ok,
    // returns nil and gives one library message under Sample.explode, and the Fatal one carries
    // its text "boom".
    EXPECT_NO_THROW(r = host.call(sample.ptr(), "explode", {how}));
    EXPECT_TRUE(r.ok());
    EXPECT_EQ(r.value.get_type(), Variant::NIL);
    auto m = host.messages();
    ASSERT_EQ(m.size(), 1u);
    EXPECT_EQ(m[0].origin, et::Origin::library);
    EXPECT_EQ(m[0].function, "Sample.explode");
    if (how == 0) {
      EXPECT_NE(m[0].text.find("boom"), std::string::npos);
    }
    // The throw still releases the hold, so a following touch runs.
    EXPECT_TRUE(sample->hold_free());
    int touched = sample->touch_runs;
    host.call(sample.ptr(), "touch");
    EXPECT_EQ(sample->touch_runs, touched + 1);
  }
  host.clear_messages();
  // barrier runs the callback and reports what it throws as one library message under its first
  // argument, without letting the throw out.
  bind::barrier("Sample._process", [] { throw data::util::Fatal("in a callback"); });
  ASSERT_EQ(host.messages().size(), 1u);
  EXPECT_EQ(host.messages()[0].function, "Sample._process");
}

// The extension's own entry point, declared here so the host can load it.
extern "C" GDExtensionBool corvanth_library_init(GDExtensionInterfaceGetProcAddress,
                                                 GDExtensionClassLibraryPtr, GDExtensionInitialization*);

namespace {

// Filled by sample_entry's callback: for each level, the level number followed by 1 or 0 for
// whether Sample is registered after initialize.
std::vector<int> sample_levels;

GDExtensionBool sample_entry(GDExtensionInterfaceGetProcAddress p_get_proc_address,
                             GDExtensionClassLibraryPtr p_library,
                             GDExtensionInitialization* r_initialization) {
  // Uses the same init_library as the real entry but gives initialize only the two sample
  // registrations.
  return gd::lib::extension::init_library(
      p_get_proc_address, p_library, r_initialization, [](ModuleInitializationLevel p_level) {
        sample_levels.push_back(p_level);
        gd::CorvanthExtension::initialize(p_level, {&register_target, &register_sample});
        sample_levels.push_back(int(et::class_info("Sample").has_value()));
      });
}

}  // namespace

TEST(Extension, TheEntryRegistersTheListAtTheSceneLevel) {
  et::Host host;
  // The real entry is initialized at the core, servers and scene levels, in that order.
  ASSERT_TRUE(host.load_extension(&corvanth_library_init));
  EXPECT_EQ(host.initialized_levels(),
            (std::vector<GDExtensionInitializationLevel>{GDEXTENSION_INITIALIZATION_CORE,
                                                         GDEXTENSION_INITIALIZATION_SERVERS,
                                                         GDEXTENSION_INITIALIZATION_SCENE}));
  EXPECT_TRUE(et::class_info("Session").has_value());  // the list's first class
  host.unload_extension();

  sample_levels.clear();
  // Pairs (0,0), (1,0), (2,1): Sample is missing after the core and servers levels, 0 and 1, and
  // present after scene, 2.
  ASSERT_TRUE(host.load_extension(&sample_entry));
  // Registered at the scene level only.
  EXPECT_EQ(sample_levels, (std::vector<int>{0, 0, 1, 0, 2, 1}));
  EXPECT_TRUE(host.instantiate("Sample").ok());
  // Unloading removes both classes, and the whole run leaves no library or engine message.
  host.unload_extension();
  EXPECT_FALSE(et::class_info("Sample").has_value());
  EXPECT_FALSE(et::class_info("Target").has_value());
  EXPECT_EQ(host.count(et::Origin::library) + host.count(et::Origin::engine), 0u);
}
