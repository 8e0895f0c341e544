#include "core/src/scenario_json.hpp"

#include <nlohmann/json.hpp>

#include "core/src/state/codec.hpp"
#include "data/src/util/record.hpp"

namespace core::scenario {

namespace rec = data::util::record;
namespace json = data::util::json;

namespace {

// The untagged forms report only that nothing matched, never why each
// alternative failed.
[[noreturn]] void no_site(const json::Cursor& c) {
  c.fail("data did not match any variant of untagged enum Site");
}
[[noreturn]] void no_who(const json::Cursor& c) {
  c.fail("data did not match any variant of untagged enum Who");
}

// Reads the value under `c` as `T` without moving `c`; false when it does
// not read.
template <class T>
bool try_read(const json::Cursor& c, T& out) {
  json::Cursor probe = c;
  T v = rec::blank<T>();
  try {
    rec::Codec<T>::read_json(probe, v);
  } catch (const data::util::DecodeError&) {
    return false;
  }
  out = std::move(v);
  return true;
}

}  // namespace

void SiteCodec::write_json(std::string& o, const Site& v) {
  std::visit([&](const auto& s) { rec::Codec<std::decay_t<decltype(s)>>::write_json(o, s); }, v);
}

void SiteCodec::write_json(std::string& o, const std::optional<Site>& v) {
  if (v) {
    write_json(o, *v);
  } else {
    o += "null";
  }
}

// The position form first: an object with "x" and "z" is a position whatever
// else it holds. Neither form takes an array.
void SiteCodec::read_json(json::Cursor& c, Site& v) {
  if (c.type() != json::Type::object) no_site(c);
  SiteAt at;
  if (try_read(c, at)) {
    v = at;
  } else {
    SiteNear near;
    if (!try_read(c, near)) no_site(c);
    v = near;
  }
  c.skip();
}

void SiteCodec::read_json(json::Cursor& c, std::optional<Site>& v) {
  if (c.null()) {
    v.reset();
    return;
  }
  read_json(c, v.emplace());
}

nlohmann::json SiteCodec::to_value(const Site& v) {
  return std::visit([](const auto& s) { return rec::Codec<std::decay_t<decltype(s)>>::to_value(s); }, v);
}

nlohmann::json SiteCodec::to_value(const std::optional<Site>& v) {
  return v ? to_value(*v) : nlohmann::json();
}

void WhoCodec::write_json(std::string& o, const Who& v) {
  std::visit([&](const auto& w) { rec::Codec<std::decay_t<decltype(w)>>::write_json(o, w); }, v);
}

void WhoCodec::read_json(json::Cursor& c, Who& v) {
  if (c.type() == json::Type::str) {
    v = std::string(c.str());
    return;
  }
  if (c.type() != json::Type::array) no_who(c);
  // Every element must be a text; an array holds its elements one node each.
  const json::Cursor start = c;
  json::Cursor e = c;
  const std::size_t n = e.enter_array("a sequence");
  std::vector<std::string> labels;
  labels.reserve(n);
  for (std::size_t i = 0; i < n; ++i) {
    if (e.type() != json::Type::str) no_who(start);
    labels.emplace_back(e.str());
  }
  c = e;
  v = std::move(labels);
}

nlohmann::json WhoCodec::to_value(const Who& v) {
  return std::visit([](const auto& w) { return rec::Codec<std::decay_t<decltype(w)>>::to_value(w); }, v);
}

}  // namespace core::scenario

namespace data::util::record {

using ::core::scenario::Point;
using ::core::scenario::ScenarioSpec;

void Codec<ScenarioSpec>::write_json(std::string& o, const ScenarioSpec& v) {
  RecordCodec<ScenarioSpec>::write_json(o, v);
}
void Codec<ScenarioSpec>::read_json(json::Cursor& c, ScenarioSpec& v) {
  RecordCodec<ScenarioSpec>::read_json(c, v);
}
nlohmann::json Codec<ScenarioSpec>::to_value(const ScenarioSpec& v) {
  return RecordCodec<ScenarioSpec>::to_value(v);
}

void Codec<Point>::write(msgpack::Writer& w, const Point& v) { RecordCodec<Point>::write(w, v); }
void Codec<Point>::read(msgpack::Reader& r, Point& v) { RecordCodec<Point>::read(r, v); }

}  // namespace data::util::record
