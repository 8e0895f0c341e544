/*
 * Exercises godot-cpp class binding and object behaviour against the engine::testing host:
 * registration and the class info it records, calls by name as scripts and C++ make them,
 * reference counting and instance ids, deferred signals, the main-thread guard, the message sink,
 * key names and extension load and unload. Each test builds an et::Host before touching engine
 * types, then checks the host's messages, emissions and leftovers afterwards. The
 * anonymous-namespace classes are registered inside each test that uses them, so their binds and
 * properties appear only after GDREGISTER_CLASS or register_class runs in that test.
 */
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <thread>
#include <utility>

#include <godot_cpp/classes/node3d.hpp>
#include <godot_cpp/classes/os.hpp>
#include <godot_cpp/classes/ref.hpp>
#include <godot_cpp/classes/ref_counted.hpp>
#include <godot_cpp/classes/rendering_server.hpp>
#include <godot_cpp/core/class_db.hpp>
#include <godot_cpp/core/error_macros.hpp>
#include <godot_cpp/godot.hpp>
#include <godot_cpp/variant/utility_functions.hpp>

#include "engine/src/testing/testing.hpp"

using namespace godot;
namespace et = engine::testing;

namespace {

// Bound test class: add and collect bump runs so a test can tell whether a call reached the C++
// body, level is reachable both as a field and as the "level" property, and poke queues a
// "changed" emission while recording in seen at once.
class Sample : public RefCounted {
  GDCLASS(Sample, RefCounted)

 public:
  int runs = 0;
  int64_t level = 0;
  Array seen;

  int64_t add(int64_t a, int64_t b) {
    ++runs;
    return a + b;
  }
  String describe() const { return String("level ") + String::num_int64(level); }
  static int64_t twice(int64_t x) { return 2 * x; }
  // Vararg body: copies every argument, of any type including NIL, into the returned Array and
  // leaves the call error untouched.
  Variant collect(const Variant** p_args, GDExtensionInt p_count, GDExtensionCallError&) {
    ++runs;
    Array a;
    for (GDExtensionInt i = 0; i < p_count; ++i) a.push_back(*p_args[i]);
    return a;
  }
  void set_level(int64_t p_level) { level = p_level; }
  int64_t get_level() const { return level; }
  // The emission of "changed" with 3 waits for the host's deferred flush; the push to seen happens
  // immediately.
  void poke() {
    call_deferred("emit_signal", "changed", 3);
    seen.push_back("poked");
  }

 protected:
  static void _bind_methods() {
    // DEFVAL(10) attaches to the last argument, b, so a call with only a gives a + 10, for example
    // add(1) returns 11.
    ClassDB::bind_method(D_METHOD("add", "a", "b"), &Sample::add, DEFVAL(10));
    ClassDB::bind_method(D_METHOD("describe"), &Sample::describe);
    ClassDB::bind_static_method("Sample", D_METHOD("twice", "x"), &Sample::twice);
    ClassDB::bind_vararg_method(METHOD_FLAGS_DEFAULT, "collect", &Sample::collect);
    ClassDB::bind_method(D_METHOD("set_level", "level"), &Sample::set_level);
    ClassDB::bind_method(D_METHOD("get_level"), &Sample::get_level);
    ClassDB::bind_method(D_METHOD("poke"), &Sample::poke);
    // Ties the "level" property to the two binds above, so Object::set and get of "level" go
    // through set_level and get_level.
    ADD_PROPERTY(PropertyInfo(Variant::INT, "level"), "set_level", "get_level");
    ADD_SIGNAL(MethodInfo("changed", PropertyInfo(Variant::INT, "value")));
  }
};

// Binds two functions under the one name "value"; the test expects the second bind to be refused
// with one engine error and call("value") to reach first.
class Doubled : public Object {
  GDCLASS(Doubled, Object)

 public:
  int first() { return 1; }
  int second() { return 2; }

 protected:
  static void _bind_methods() {
    ClassDB::bind_method(D_METHOD("value"), &Doubled::first);
    ClassDB::bind_method(D_METHOD("value"), &Doubled::second);
  }
};

// Binds that the bindings refuse: one through a member pointer of a C++ base
// (whose engine class is RefCounted), one for a class never registered.
class PlainBase : public RefCounted {
 public:
  int64_t inherited() const { return 1; }
};

// Registered nowhere, so binds that name it are refused.
class Unlisted : public RefCounted {
  GDCLASS(Unlisted, RefCounted)

 public:
  int64_t own() const { return 2; }
};

// The C++ base is PlainBase but GDCLASS names RefCounted as the engine parent; of its four binds
// the test expects only "own" to be kept.
class Binder : public PlainBase {
  GDCLASS(Binder, RefCounted)

 public:
  int64_t own() const { return 3; }

 protected:
  static void _bind_methods() {
    ClassDB::bind_method(D_METHOD("own"), &Binder::own);
    ClassDB::bind_method(D_METHOD("inherited"), &PlainBase::inherited);
    ClassDB::bind_method(D_METHOD("unlisted_own"), &Unlisted::own);
    ClassDB::bind_static_method("Unlisted", D_METHOD("twice", "x"), &Sample::twice);
  }
};

// Two levels of script classes under an engine class two levels below Object.
class Middle : public Node3D {
  GDCLASS(Middle, Node3D)
};

class Leaf : public Middle {
  GDCLASS(Leaf, Middle)
};

// Counts only error messages whose origin is the engine, leaving out library-origin errors such as
// ERR_PRINT.
size_t engine_errors(const et::Host& host) { return host.count(et::Origin::engine, et::Kind::error); }

}  // namespace

TEST(Registration, ClassInfoListsTheBindsInOrder) {
  et::Host host;
  GDREGISTER_CLASS(Sample);
  auto info = et::class_info("Sample");
  ASSERT_TRUE(info.has_value());
  EXPECT_EQ(info->parent, "RefCounted");
  EXPECT_TRUE(info->instantiable);
  std::vector<std::string> names;
  for (const auto& m : info->methods) names.push_back(m.name);
  // Method order in the class info follows the order of the bind calls in _bind_methods.
  EXPECT_EQ(names, (std::vector<std::string>{"add", "describe", "twice", "collect", "set_level", "get_level",
                                             "poke"}));

  const auto& add = info->methods[0];
  EXPECT_EQ(add.arguments, (std::vector<et::ArgumentView>{{"a", Variant::INT, ""}, {"b", Variant::INT, ""}}));
  ASSERT_EQ(add.default_arguments.size(), 1u);
  EXPECT_EQ(int64_t(add.default_arguments[0]), 10);
  EXPECT_EQ(add.return_type, Variant::INT);
  EXPECT_EQ(add.flags, uint32_t(METHOD_FLAG_NORMAL));
  // describe is a const member, so its bind carries METHOD_FLAG_CONST; twice and collect get the
  // static and vararg flags from their bind functions.
  EXPECT_EQ(info->methods[1].flags, uint32_t(METHOD_FLAG_NORMAL | METHOD_FLAG_CONST));
  EXPECT_EQ(info->methods[1].return_type, Variant::STRING);
  EXPECT_EQ(info->methods[2].flags, uint32_t(METHOD_FLAG_NORMAL | METHOD_FLAG_STATIC));
  EXPECT_EQ(info->methods[3].flags, uint32_t(METHOD_FLAG_NORMAL | METHOD_FLAG_VARARG));
  // Index 4 is set_level, which returns void.
  EXPECT_FALSE(info->methods[4].has_return);
  EXPECT_EQ(info->properties,
            (std::vector<et::PropertyView>{{"level", Variant::INT, "set_level", "get_level"}}));
  EXPECT_EQ(info->signals, (std::vector<et::SignalView>{{"changed", {{"value", Variant::INT, ""}}}}));
  EXPECT_EQ(engine_errors(host), 0u);
  EXPECT_FALSE(et::class_info("Unknown").has_value());
}

TEST(Registration, ASecondBindOfOneNameKeepsTheFirst) {
  et::Host host;
  GDREGISTER_CLASS(Doubled);
  // The refused second bind of "value" during registration is the one engine error.
  EXPECT_EQ(engine_errors(host), 1u);
  EXPECT_EQ(et::class_info("Doubled")->methods.size(), 1u);
  ClassDB::bind_method(D_METHOD("add", "a", "b"), &Sample::add);  // Sample is not registered
  EXPECT_EQ(engine_errors(host), 2u);
  Doubled* d = memnew(Doubled);
  EXPECT_EQ(int64_t(d->call("value")), 1);
  memdelete(d);
}

TEST(Calls, ByNameAsScriptsAndCppMakeThem) {
  et::Host host;
  GDREGISTER_CLASS(Sample);
  // argument and expected mirror GDExtensionCallError: for argument-count errors expected is the
  // allowed count, for a type error argument is the index of the bad argument and expected its
  // Variant type.
  struct Row {
    const char* method;
    std::vector<Variant> args;
    GDExtensionCallErrorType error;
    int32_t argument;
    int32_t expected;
    Variant result;
    int runs;
  };
  // 1.9 and true convert to integers before add runs, giving 1 + 1 = 2; with no arguments the
  // minimum is 1 because b has a default, and with three the maximum is 2.
  const Row rows[] = {
      {"add", {1, 2}, GDEXTENSION_CALL_OK, 0, 0, 3, 1},
      {"add", {1}, GDEXTENSION_CALL_OK, 0, 0, 11, 1},  // the default fills b
      {"add", {1.9, true}, GDEXTENSION_CALL_OK, 0, 0, 2, 1},
      {"add", {}, GDEXTENSION_CALL_ERROR_TOO_FEW_ARGUMENTS, 0, 1, Variant(), 0},
      {"add", {1, 2, 3}, GDEXTENSION_CALL_ERROR_TOO_MANY_ARGUMENTS, 0, 2, Variant(), 0},
      {"add", {1, "2"}, GDEXTENSION_CALL_ERROR_INVALID_ARGUMENT, 1, Variant::INT, Variant(), 0},
      {"subtract", {1}, GDEXTENSION_CALL_ERROR_INVALID_METHOD, 0, 0, Variant(), 0},
      {"set_child", {}, GDEXTENSION_CALL_ERROR_INVALID_METHOD, 0, 0, Variant(), 0},
      {"describe", {}, GDEXTENSION_CALL_OK, 0, 0, "level 0", 0},
      {"twice", {21}, GDEXTENSION_CALL_OK, 0, 0, 42, 0},
  };
  // Every row runs twice: through host.call as a script would, which prints one engine error on
  // each failure, and through Variant::callp as C++ would, which prints nothing.
  for (bool from_script : {true, false}) {
    for (const Row& row : rows) {
      SCOPED_TRACE(std::string(row.method) + (from_script ? " (script)" : " (C++)"));
      // A fresh instance per row keeps runs counting only that row's call, which stays 0 whenever
      // the call is rejected before the body.
      Ref<Sample> s;
      s.instantiate();
      host.clear_messages();
      if (from_script) {
        et::CallResult r = host.call(s.ptr(), row.method, row.args);
        EXPECT_EQ(r.error.error, row.error);
        EXPECT_EQ(r.error.argument, row.argument);
        EXPECT_EQ(r.error.expected, row.expected);
        EXPECT_EQ(r.value, row.result);
        EXPECT_EQ(engine_errors(host), row.error == GDEXTENSION_CALL_OK ? 0u : 1u);
      } else {
        // callp takes an array of Variant pointers; these point into row.args, which outlives the
        // call.
        std::vector<const Variant*> args;
        for (const Variant& v : row.args) args.push_back(&v);
        GDExtensionCallError error;
        Variant v;
        Variant(s).callp(row.method, args.data(), int(args.size()), v, error);
        EXPECT_EQ(error.error, row.error);
        EXPECT_EQ(v, row.result);
        EXPECT_EQ(host.messages().size(), 0u);
      }
      EXPECT_EQ(s->runs, row.runs);
    }
  }

  et::CallResult st = host.call_static("Sample", "twice", {4});
  EXPECT_TRUE(st.ok());
  EXPECT_EQ(int64_t(st.value), 8);
  // add is not static, so calling it without an instance is refused as INSTANCE_IS_NULL.
  EXPECT_EQ(host.call_static("Sample", "add", {1, 2}).error.error, GDEXTENSION_CALL_ERROR_INSTANCE_IS_NULL);

  Ref<Sample> s;
  s.instantiate();
  // The trailing Variant() reaches collect as a NIL argument and is kept, giving three elements.
  Array raw = s->call("collect", "x", 2.5, Variant());
  EXPECT_EQ(raw.size(), 3);
  EXPECT_EQ(raw[1].get_type(), Variant::FLOAT);
  EXPECT_EQ(raw[2].get_type(), Variant::NIL);

  s->set("level", 7);
  EXPECT_EQ(s->level, 7);
  EXPECT_EQ(int64_t(s->get("level")), 7);
  EXPECT_TRUE(s->has_method("describe"));
  // has_method sees Object's own methods such as emit_signal, but not Node's add_child, since
  // Sample derives from RefCounted.
  EXPECT_TRUE(s->has_method("emit_signal"));
  EXPECT_FALSE(s->has_method("add_child"));
  EXPECT_TRUE(s->is_class("RefCounted"));
  EXPECT_EQ(s->get_class(), String("Sample"));
  EXPECT_EQ(Object::cast_to<Sample>(static_cast<Object*>(s.ptr())), s.ptr());
  Ref<RefCounted> other;
  other.instantiate();
  // A plain RefCounted is not a Sample, so the cast yields null.
  EXPECT_EQ(Object::cast_to<Sample>(other.ptr()), nullptr);
}

// The chain each class builds from its own and its parents' public names.
TEST(Objects, AClassIsEveryClassOfItsChainAndNoOther) {
  et::Host host;
  Leaf* leaf = memnew(Leaf);
  Middle* middle = memnew(Middle);
  struct Row {
    const Object* object;
    const char* name;
    bool is;
  };
  const Row rows[] = {
      {leaf, "Leaf", true},     {leaf, "Middle", true},  {leaf, "Node3D", true},
      {leaf, "Node", true},     {leaf, "Object", true},  {leaf, "RefCounted", false},
      {middle, "Middle", true}, {middle, "Leaf", false}, {middle, "Object", true},
  };
  // The Node3D chain never passes through RefCounted, so a Leaf is not one.
  for (const Row& r : rows) EXPECT_EQ(r.object->is_class(r.name), r.is) << r.name;
  EXPECT_EQ(leaf->get_class(), String("Leaf"));
  EXPECT_EQ(middle->get_class(), String("Middle"));
  // Leaf and Middle are not reference counted and must be freed explicitly.
  memdelete(leaf);
  memdelete(middle);
}

TEST(Objects, ARefCountedIsFreedOnceWithItsLastHolder) {
  et::Host host;
  GDREGISTER_CLASS(Sample);
  uint64_t id;
  {
    Ref<Sample> first;
    first.instantiate();
    id = first->get_instance_id();
    EXPECT_NE(id, 0u);
    Ref<Sample> second = first;
    Variant held = first;
    Array list;
    list.push_back(held);
    // Four holders: first, second, the Variant held and the Array element copied from it.
    EXPECT_EQ(first->get_reference_count(), 4);
    first.unref();
    second.unref();
    held = Variant();
    // After three releases the Array still holds the object, so its id stays valid.
    EXPECT_TRUE(UtilityFunctions::is_instance_id_valid(int64_t(id)));
    Ref<RefCounted> back = Ref<RefCounted>(list[0]);
    EXPECT_TRUE(back.is_valid());
    // The Array takes a reference to the new RefCounted, which keeps it alive until list goes out
    // of scope.
    list.push_back(memnew(RefCounted));
    EXPECT_TRUE(Ref<Sample>(list[1]).is_null());  // another class
    back.unref();
    // Both objects stay alive only through list; leaving the block frees them both.
    EXPECT_EQ(host.alive(), (std::vector<std::string>{"Sample", "RefCounted"}));
  }
  EXPECT_FALSE(UtilityFunctions::is_instance_id_valid(int64_t(id)));
  EXPECT_EQ(ObjectDB::get_instance(id), nullptr);
  EXPECT_TRUE(host.alive().empty());

  // A plain Object held by a Variant reads as null once freed.
  Object* plain = memnew(Object);
  // A plain Object in a Variant is not reference counted; after memdelete the Variant reads null
  // instead of the freed pointer.
  Variant v = plain;
  EXPECT_EQ(static_cast<Object*>(v), plain);
  memdelete(plain);
  EXPECT_EQ(static_cast<Object*>(v), nullptr);
  EXPECT_FALSE(v.booleanize());
  Object* next = memnew(Object);
  // Compared with the id of the freed Sample.
  EXPECT_GT(next->get_instance_id(), id);  // ids are not reused
  memdelete(next);
}

TEST(Objects, TheHostListsObjectsLeftAlive) {
  Object* left;
  {
    et::Host host;
    left = memnew(Object);
  }
  // Destroying the host records the class names of objects still alive; the next host, with
  // nothing left, resets the list to empty.
  EXPECT_EQ(et::last_host_leftovers(), (std::vector<std::string>{"Object"}));
  memdelete(left);
  { et::Host host; }
  EXPECT_TRUE(et::last_host_leftovers().empty());
}

TEST(Signals, DeferredEmissionReachesTheHandlerAtTheFlush) {
  et::Host host;
  GDREGISTER_CLASS(Sample);
  Ref<Sample> s;
  s.instantiate();
  std::vector<int64_t> got;
  // The handler re-enters the object by name during the emission; got and level show that it ran.
  et::connect(s.ptr(), "changed", [&](const std::vector<Variant>& args) {
    got.push_back(int64_t(args.at(0)));
    s->call("set_level", 5);  // back into the object by name
  });
  EXPECT_TRUE(host.call(s.ptr(), "poke").ok());
  // poke only queued the emission, so nothing has reached the handler yet.
  EXPECT_TRUE(got.empty());
  host.flush_deferred();
  EXPECT_EQ(got, (std::vector<int64_t>{3}));
  EXPECT_EQ(s->level, 5);
  host.flush_deferred();
  // The queue was emptied by the first flush, so a second flush emits nothing.
  EXPECT_EQ(got.size(), 1u);
  ASSERT_EQ(host.emissions().size(), 1u);
  EXPECT_EQ(host.emissions()[0].object_id, s->get_instance_id());

  // A deferred call whose object is freed before the flush is dropped.
  s->poke();
  // s held the only reference, so this frees the object while its deferred emission is still
  // queued; the flush records it as dropped instead of running it.
  s.unref();
  host.flush_deferred();
  EXPECT_EQ(host.dropped().size(), 1u);
  EXPECT_EQ(got.size(), 1u);

  Ref<Sample> t;
  t.instantiate();
  EXPECT_EQ(t->emit_signal("unknown", 1), ERR_UNAVAILABLE);
  EXPECT_EQ(engine_errors(host), 0u);  // no script: nothing printed
  // emit_signal called by name returns its Error as an integer Variant.
  EXPECT_EQ(int64_t(t->call("emit_signal", "changed", 4)), int64_t(OK));
  // The flushed emission and this one; the dropped and the refused ones are not counted.
  EXPECT_EQ(host.emissions().size(), 2u);
}

// A method belongs to the class of its member pointer, and only the
// extension's registered classes take binds.
TEST(Registration, BindsForAClassTheExtensionDidNotRegisterAreRefused) {
  et::Host host;
  ClassDB::register_class<Binder>();
  std::vector<std::string> texts;
  for (const et::Message& m : host.messages()) texts.push_back(m.text);
  // One message per refused bind, in bind order: the PlainBase member pointer, the Unlisted member
  // pointer and the static bind naming Unlisted.
  EXPECT_EQ(texts,
            (std::vector<std::string>{"Class 'RefCounted' doesn't exist.", "Class 'Unlisted' doesn't exist.",
                                      "Class 'Unlisted' doesn't exist."}));
  const auto info = et::class_info("Binder");
  ASSERT_TRUE(info.has_value());
  ASSERT_EQ(info->methods.size(), 1u);
  EXPECT_EQ(info->methods[0].name, "own");
  // The refused bind through PlainBase is not attached to RefCounted either.
  EXPECT_TRUE(et::class_info("RefCounted")->methods.empty());
  EXPECT_FALSE(et::class_info("Unlisted").has_value());
}

// The engine prints "Can't emit non-existing signal" only for an object
// with a script; either way the emission is refused as unavailable.
TEST(Signals, AnUndeclaredSignalIsUnavailable) {
  et::Host host;
  ClassDB::register_class<Sample>();
  Ref<Sample> plain;
  plain.instantiate();
  Ref<et::ScriptRefCounted> scripted;
  scripted.instantiate();
  // The signals set acts as the script's declared signals.
  scripted->signals.insert("declared");
  struct Row {
    Object* object;
    const char* signal;
    Error result;
    size_t prints;
  };
  const Row rows[] = {
      {plain.ptr(), "unknown", ERR_UNAVAILABLE, 0},
      {plain.ptr(), "changed", OK, 0},
      {scripted.ptr(), "unknown", ERR_UNAVAILABLE, 1},
      {scripted.ptr(), "declared", OK, 0},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.signal);
    host.clear_messages();
    EXPECT_EQ(row.object->emit_signal(row.signal, 1), row.result);
    EXPECT_EQ(engine_errors(host), row.prints);
  }
}

TEST(ObjectsDeathTest, EngineCallsOffTheMainThreadAbort) {
  // Threadsafe style re-executes the test for each death check, which the worker threads need.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  et::Host host;
  // Building Variant containers such as Dictionary, Array and packed arrays on a worker is allowed
  // and does not abort.
  std::thread values([] {
    Dictionary d;
    d["k"] = PackedInt32Array{1, 2};
    Array a;
    a.push_back(d);
    EXPECT_EQ(a.size(), 1);
  });
  values.join();
  EXPECT_DEATH(
      {
        std::thread t([] { memnew(Object); });
        t.join();
      },
      "engine call off the main thread: memnew");
}

// The rendering server's methods belong to the main thread too: a worker
// (the road builder, the terrain pool) that called one would abort here.
TEST(ObjectsDeathTest, RenderingServerCallsOffTheMainThreadAbort) {
  // Each call runs in its own death check; mm is created on the main thread so the worker calls
  // act on an existing handle.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  et::Host host;
  RenderingServer* rs = RenderingServer::get_singleton();
  const RID mm = rs->multimesh_create();
  const std::pair<const char*, std::function<void()>> calls[] = {
      {"multimesh_create", [rs] { rs->multimesh_create(); }},
      {"multimesh_get_instance_count", [rs, mm] { rs->multimesh_get_instance_count(mm); }},
      {"instance_set_visible", [rs] { rs->instance_set_visible(RID(), true); }},
      {"free_rid", [rs, mm] { rs->free_rid(mm); }},
  };
  for (const auto& [name, call] : calls)
    EXPECT_DEATH(
        {
          std::thread t(call);
          t.join();
        },
        std::string("engine call off the main thread: RenderingServer::") + name);
  // The worker's free_rid only ran in the dying child process, so this process still owns mm and
  // frees it here.
  rs->free_rid(mm);
}

namespace {
// The error macro records the enclosing function's name, which the sink test reads back.
void report_something() { ERR_PRINT("the reason"); }
}  // namespace

TEST(Sink, KeepsFunctionTextKindAndOrigin) {
  et::Host host;
  report_something();
  UtilityFunctions::push_warning("careful ", 3);
  UtilityFunctions::print("hello");
  // Invalid UTF-8 input makes String::utf8 report an error; its message is the fourth, with engine
  // origin.
  String::utf8("\xFF");
  auto m = host.messages();
  ASSERT_EQ(m.size(), 4u);
  EXPECT_EQ(m[0].function, "report_something");
  EXPECT_EQ(m[0].text, "the reason");
  EXPECT_EQ(m[0].kind, et::Kind::error);
  EXPECT_EQ(m[0].origin, et::Origin::library);
  EXPECT_EQ(m[1].kind, et::Kind::warning);
  // push_warning joins its arguments into one text.
  EXPECT_EQ(m[1].text, "careful 3");
  EXPECT_EQ(m[2].kind, et::Kind::print);
  EXPECT_EQ(m[3].origin, et::Origin::engine);
  EXPECT_EQ(host.count(et::Origin::library, et::Kind::error), 1u);
}

namespace {
// Indices outside 0 to 2 print the message and return -1, index 1 prints the condition text and
// returns -2, any other index returns itself with nothing printed; for example 5 gives -1, 1 gives
// -2, 2 gives 2.
int checked_index(int i) {
  ERR_FAIL_INDEX_V_MSG(i, 3, -1, "index of a slot");
  ERR_FAIL_COND_V(i == 1, -2);
  return i;
}
}  // namespace

TEST(Sink, FailMacrosPrintAndReturn) {
  et::Host host;
  EXPECT_EQ(checked_index(5), -1);
  EXPECT_EQ(checked_index(1), -2);
  EXPECT_EQ(checked_index(2), 2);
  auto m = host.messages();
  ASSERT_EQ(m.size(), 2u);
  EXPECT_EQ(m[0].function, "checked_index");
  EXPECT_NE(m[0].text.find("index of a slot"), std::string::npos);
  EXPECT_NE(m[1].text.find("i == 1"), std::string::npos);
}

TEST(Keys, NamesOfKeyCodes) {
  et::Host host;
  struct Row {
    int64_t code;
    const char* name;
  };
  const Row rows[] = {
      {KEY_A, "A"},
      {KEY_7, "7"},
      {KEY_ESCAPE, "Escape"},
      {KEY_UP, "Up"},
      {KEY_QUOTELEFT, "QuoteLeft"},
      {KEY_KP_ADD, "Kp Add"},
      {KEY_KP_SUBTRACT, "Kp Subtract"},
      {KEY_KP_ENTER, "Kp Enter"},
      {KEY_KP_7, "Kp 7"},
      {KEY_F12, "F12"},
      // Modifiers and a key code combine as integers, as with the bindings.
      {int64_t(KEY_MASK_SHIFT) | KEY_A, "Shift+A"},
      {int64_t(KEY_MASK_CTRL) | KEY_C, "Ctrl+C"},
      {int64_t(KEY_MASK_CTRL | KEY_MASK_ALT | KEY_MASK_META) | KEY_DELETE, "Ctrl+Alt+Meta+Delete"},
      {4194999, ""},
  };
  for (const Row& row : rows)
    EXPECT_EQ(OS::get_singleton()->get_keycode_string(Key(row.code)), String(row.name)) << row.code;
}

namespace {

// Initialization pushes the level and termination pushes -1 - level, so termination of level 0
// records -1 and of level 2 records -3, apart from every initialization entry.
std::vector<int> sample_levels;

void sample_initialize(ModuleInitializationLevel p_level) {
  sample_levels.push_back(p_level);
  // Sample is registered only at the scene level.
  if (p_level == MODULE_INITIALIZATION_LEVEL_SCENE) GDREGISTER_CLASS(Sample);
}

void sample_terminate(ModuleInitializationLevel p_level) { sample_levels.push_back(-1 - p_level); }

GDExtensionBool sample_entry(GDExtensionInterfaceGetProcAddress p_get_proc_address,
                             GDExtensionClassLibraryPtr p_library,
                             GDExtensionInitialization* r_initialization) {
  GDExtensionBinding::InitObject init(p_get_proc_address, p_library, r_initialization);
  init.register_initializer(sample_initialize);
  init.register_terminator(sample_terminate);
  // With the scene level as minimum, the initializer runs for levels 0, 1 and 2, as the test
  // expects.
  init.set_minimum_library_initialization_level(MODULE_INITIALIZATION_LEVEL_SCENE);
  return init.init();
}

}  // namespace

TEST(Extension, LoadRegistersAndUnloadRemoves) {
  et::Host host;
  sample_levels.clear();
  ASSERT_TRUE(host.load_extension(&sample_entry));
  EXPECT_EQ(sample_levels, (std::vector<int>{0, 1, 2}));
  EXPECT_TRUE(et::class_info("Sample").has_value());
  EXPECT_TRUE(host.instantiate("Sample").ok());
  host.unload_extension();
  // Termination runs the levels in reverse: 2, 1, then 0.
  EXPECT_EQ(sample_levels, (std::vector<int>{0, 1, 2, -3, -2, -1}));
  EXPECT_FALSE(et::class_info("Sample").has_value());
  // Unloading removes only the extension's classes; engine classes such as RefCounted stay.
  EXPECT_TRUE(et::class_info("RefCounted").has_value());
}
