#pragma once
// The JSON sides of game events that need the JSON library's value type: the
// event as a value for the interface scripts, reading one from a value, and
// the field codecs of an event and of a diplomatic reason inside other JSON
// records. Apart from events.hpp so that the simulation's headers stay free
// of the JSON library; only .cpp files include it.

#include <string>

#include <nlohmann/json_fwd.hpp>

#include "core/src/sim/events.hpp"

namespace data::util::json {
class Cursor;
}  // namespace data::util::json

namespace core::sim::commands {

// The event as a JSON value for the interface scripts: keys sorted by byte
// value, reals as floats. Cannot fail.
nlohmann::json to_value(const GameEvent& event);

// An event read from a JSON value already parsed.
EventRead read_event_value(const nlohmann::json& value);

}  // namespace core::sim::commands

// The JSON rule of `DiploWhy`; expanded in events.cpp.
template <>
struct data::util::record::Codec<core::sim::commands::DiploWhy> {
  using DiploWhy = core::sim::commands::DiploWhy;
  static void write_json(std::string& o, const DiploWhy& v);
  static void read_json(json::Cursor& c, DiploWhy& v);
  static nlohmann::json to_value(const DiploWhy& v);
};

// The event as a field of another JSON record; expanded in events.cpp.
template <>
struct data::util::record::Codec<core::sim::commands::GameEvent> {
  using GameEvent = core::sim::commands::GameEvent;
  static void write_json(std::string& o, const GameEvent& v);  // saved number style
  static void write_json(std::string& o, const GameEvent& v, NumberStyle style);
  static void read_json(json::Cursor& c, GameEvent& v);
  static nlohmann::json to_value(const GameEvent& v);
};
