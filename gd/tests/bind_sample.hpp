#pragma once
// A sample script class for the binding helper's tests, fuzz target and
// benchmark: a normal method with a 32-bit, a 64-bit and a float argument, a
// const method, a static method, a method taking an object of a named class,
// a method bound under another script name with narrow int arguments,
// a method that throws, methods that call back into their own object by
// name, and one signal; each method counts its runs. Target is a second
// class registered through the helper.

#include <new>

#include <godot_cpp/classes/ref_counted.hpp>

#include "data/src/util/fatal.hpp"
#include "gd/src/lib/bind.hpp"

namespace gd_test {

using namespace godot;
namespace bind = gd::lib::bind;

class Target : public bind::ScriptClass<Target, RefCounted> {
  GDCLASS(Target, RefCounted)

 public:
  static const bind::ClassDecl& declaration();
  int64_t id() const { return 7; }
};

inline const bind::ClassDecl& Target::declaration() {
  static const bind::ClassDecl decl{
      .name = "Target",
      .base = "RefCounted",
      .methods =
          {
              {.fn = bind::method<&Target::id>()},
          },
  };
  return decl;
}

// Script int arithmetic wraps, and a float that no int holds reads 0, so that
// whatever a fuzz input passes stays defined.
inline int64_t wrap_add(int64_t a, int64_t b) { return int64_t(uint64_t(a) + uint64_t(b)); }
inline int64_t int_of(double f) { return f >= -9.2e18 && f <= 9.2e18 ? int64_t(f) : 0; }

class Sample : public bind::ScriptClass<Sample, RefCounted> {
  GDCLASS(Sample, RefCounted)

 public:
  static const bind::ClassDecl& declaration();

  int narrow_runs = 0, aim_runs = 0, touch_runs = 0, explode_runs = 0;
  mutable int look_runs = 0, blend_runs = 0;
  Array inner_results;

  int64_t narrow(int32_t small, int64_t big, double f) {
    ++narrow_runs;
    return wrap_add(wrap_add(small, big), int_of(f));
  }
  int64_t look() const { return ++look_runs; }
  static int64_t triple(int64_t x) { return int64_t(uint64_t(x) * 3u); }
  int64_t aim(Target* target) {
    ++aim_runs;
    return target->id();
  }
  void touch() { ++touch_runs; }
  Variant explode(int64_t how) {
    ++explode_runs;
    if (how == 0) throw data::util::Fatal("boom");
    throw std::bad_alloc();
  }
  // Calls back into this object by name, from a normal and a const method.
  void outer_normal(const String& inner) { inner_results.push_back(call(StringName(inner))); }
  void outer_const(const String& inner) const {
    const_cast<Sample*>(this)->inner_results.push_back(const_cast<Sample*>(this)->call(StringName(inner)));
  }
  void announce() { call_deferred("emit_signal", "ping", 1); }
  int64_t sum3(int64_t a, double b, int32_t c) const { return wrap_add(wrap_add(a, int_of(b)), c); }
  // Scripts call it "mix": an unsigned 8-bit argument, checked, and a 32-bit
  // one declared wrapping.
  int64_t blend(uint8_t level, int32_t seed) const {
    ++blend_runs;
    return int64_t(level) * 1000000000000 + seed;
  }
};

inline const bind::ClassDecl& Sample::declaration() {
  static const bind::ClassDecl decl{
      .name = "Sample",
      .base = "RefCounted",
      .methods =
          {
              {.fn = bind::method<&Sample::narrow>(), .args = {"small", "big", "f"}},
              {.fn = bind::method<&Sample::look>()},
              {.fn = bind::method<&Sample::triple>(), .args = {"x"}},
              {.fn = bind::method<&Sample::aim>(), .args = {"target"}, .non_null = {"target"}},
              {.fn = bind::method<&Sample::touch>()},
              {.fn = bind::method<&Sample::explode>(), .args = {"how"}},
              {.fn = bind::method<&Sample::outer_normal>(), .args = {"inner"}},
              {.fn = bind::method<&Sample::outer_const>(), .args = {"inner"}},
              {.fn = bind::method<&Sample::announce>()},
              {.fn = bind::method<&Sample::sum3>(), .args = {"a", "b", "c"}},
              {.fn = bind::method<&Sample::blend>(),
               .name = "mix",
               .args = {"level", "seed"},
               .wrapping = {"seed"}},
          },
      .signals = {{.name = "ping", .args = {{"value", Variant::INT}}}},
  };
  return decl;
}

inline void register_target() { bind::register_class<Target>(); }
inline void register_sample() { bind::register_class<Sample>(); }

}  // namespace gd_test
