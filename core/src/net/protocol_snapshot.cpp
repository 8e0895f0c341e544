// The snapshot record and the server messages: their JSON forms, the
// positional records' codecs and the server message reader.
#include <array>
#include <cstddef>
#include <string>
#include <string_view>
#include <utility>

#include "core/src/net/protocol.hpp"
#include "core/src/net/protocol_read.hpp"
#include "core/src/net/protocol_values.hpp"
#include "core/src/sim/events_json.hpp"
#include "core/src/sim/game_settings_json.hpp"
#include "data/src/util/json.hpp"
#include "data/src/util/record_json.hpp"
#include "data/src/util/record_value.hpp"
#include "data/src/util/tagged_codec.hpp"

namespace core::net::protocol {

namespace rec = data::util::record;
namespace json = data::util::json;

bool UnitExtra::eq(const UnitExtra& other) const {
  // The defaulted comparison walks the members in declaration order, which
  // is the key order.
  return *this == other;
}

namespace {

// Only the [x, z] alternative yields a pointer; none and the single-number form both give null, so
// they compare alike with each other, whatever the number.
bool same_rally(const std::optional<RallyIn>& a, const std::optional<RallyIn>& b) {
  const auto* pa = a ? std::get_if<std::array<double, 2>>(&*a) : nullptr;
  const auto* pb = b ? std::get_if<std::array<double, 2>>(&*b) : nullptr;
  if (pa == nullptr || pb == nullptr) return pa == pb;  // two "no rally point" values are alike
  return (*pa)[0] == (*pb)[0] && (*pa)[1] == (*pb)[1];  // a NaN equals nothing
}

}  // namespace

// Members compare with ==, except the rally point, so a NaN coordinate makes two extras unequal
// and a single-number rally equals no rally.
bool BuildingExtra::eq(const BuildingExtra& other) const {
  return workers == other.workers && queue == other.queue && same_rally(rally, other.rally) &&
         silo == other.silo && site == other.site;
}

// The shapes of the positional records: how many elements are required, the
// text of a too short array, and the lengths the writer may give (the
// shortest that holds every present element).
template <class R>
struct Shape;
// The first ten elements are required; the eleventh is written only when present.
template <>
struct Shape<UnitRec> {
  static constexpr std::size_t required = 10;
  static constexpr std::string_view expecting = "a unit record of 10 or 11 elements";
  static constexpr std::array<std::size_t, 2> lengths{10, 11};
};
template <>
struct Shape<BuildingRec> {
  static constexpr std::size_t required = 9;
  static constexpr std::string_view expecting = "a building record of 9 or 10 elements";
  static constexpr std::array<std::size_t, 2> lengths{9, 10};
};
template <>
struct Shape<BuildingExtra> {
  static constexpr std::size_t required = 3;
  static constexpr std::string_view expecting = "a building extra of 3 to 5 elements";
  static constexpr std::array<std::size_t, 3> lengths{3, 4, 5};
};
// The writer never emits 5 or 8 elements, yet the reader takes any count from 4 to 9, because each
// element past the fourth is read with opt.
template <>
struct Shape<OfferRec> {
  static constexpr std::size_t required = 4;
  static constexpr std::string_view expecting = "an offer record of 4 to 9 elements";
  // The give and ask lists go together, and so do the people and cities.
  static constexpr std::array<std::size_t, 4> lengths{4, 6, 7, 9};
};
template <>
struct Shape<OpinionReason> {
  static constexpr std::size_t required = 2;
  static constexpr std::string_view expecting = "an opinion reason of 2 or 3 elements";
  static constexpr std::array<std::size_t, 2> lengths{2, 3};
};

namespace {

// Maps record R to a JSON array in the order of its record_desc fields: the first S::required are
// mandatory, the rest optional.
template <class R>
struct Positional {
  static constexpr const auto& D = rec::record_desc<R>;
  static constexpr std::size_t N = std::remove_cvref_t<decltype(D)>::size;
  using S = Shape<R>;
  // Ensures the search over lengths in write always finds a length no smaller than the number of
  // elements it must hold.
  static_assert(S::lengths.back() == N, "the longest form holds every element");

  // Calls fn once per field, in order, with the index as a compile-time constant, so that if
  // constexpr on the index can pick need or opt for each field.
  template <class F>
  static void each(F&& fn) {
    [&]<std::size_t... I>(std::index_sequence<I...>) {
      (fn(std::integral_constant<std::size_t, I>{}, std::get<I>(D.fields)), ...);
    }
    (std::make_index_sequence<N>{});
  }

  // Finds the last present optional field, then rounds up to the shortest allowed length. Example,
  // OfferRec: if only the fifth element is set, used = 5, which rounds up to 6, so the empty sixth
  // element is written too.
  static void write(std::string& o, const R& v, rec::NumberStyle style) {
    std::size_t used = S::required;
    each([&](auto i, const auto& f) {
      if constexpr (i >= S::required) {
        // A field counts as present when its member is truthy; a later present field overwrites
        // used, so used ends just past the last one.
        if (v.*(f.member)) used = i + 1;
      }
    });
    std::size_t length = N;
    // The lengths are in ascending order, so the first that fits is the shortest.
    for (const std::size_t l : S::lengths) {
      if (l >= used) {
        length = l;
        break;
      }
    }
    o += '[';
    each([&](auto i, const auto& f) {
      // Elements past the chosen length are left out; each one before it is written, set or not,
      // so the later elements keep their positions.
      if (i >= length) return;
      if (i > 0) o += ',';
      rec::StyledValue{style}(o, f, v.*(f.member));
    });
    o += ']';
  }

  // enter_array gives the element count and the closing position; a missing required element fails
  // with "invalid length i" at that position, and a missing optional one is reset.
  static void read(json::Cursor& c, R& v) {
    std::uint32_t end = 0;
    const std::size_t count = c.enter_array(S::expecting, &end);
    each([&](auto i, const auto& f) {
      using C = typename std::decay_t<decltype(f)>::codec;
      if constexpr (i < S::required) {
        need<C>(c, count, end, S::expecting, i, v.*(f.member));
      } else {
        opt<C>(c, count, i, v.*(f.member));
      }
    });
    // A newer server may send more: read past it.
    for (std::size_t i = N; i < count; ++i) c.skip();
  }
};

}  // namespace

// [x, z] for a rally point; a single number, or null, for none.
struct RallyCodec {
  // None is written as null, a point as [x, z], and the single-number form as a bare number, each
  // in the given number style.
  static void write_json(std::string& o, const std::optional<RallyIn>& v,
                         rec::NumberStyle style = rec::NumberStyle::wire) {
    if (!v) {
      o += "null";
    } else if (const auto* p = std::get_if<std::array<double, 2>>(&*v)) {
      o += '[';
      rec::write_number(o, (*p)[0], style);
      o += ',';
      rec::write_number(o, (*p)[1], style);
      o += ']';
    } else {
      rec::write_number(o, std::get<double>(*v), style);
    }
  }
  static void read_json(json::Cursor& c, std::optional<RallyIn>& v) {
    if (c.null()) {
      v.reset();
      return;
    }
    // The elements are read from a copy of the cursor, so a failing pair such as [1, "x"] leaves c
    // on the array; it then misses the number check and fails with the untagged-enum text.
    if (c.type() == json::Type::array && c.node().count() == 2) {
      json::Cursor attempt = c;
      try {
        attempt.enter_array("a rally point");
        std::array<double, 2> p{};
        p[0] = attempt.f64();
        p[1] = attempt.f64();
        v = p;
        // The original cursor takes the copy's position only after both numbers have been read.
        c = attempt;
        return;
      } catch (const data::util::DecodeError&) {
      }
    }
    const json::Type t = c.type();
    // Any numeric JSON type becomes the single-number form, read as a double.
    if (t == json::Type::uint || t == json::Type::sint || t == json::Type::f64) {
      v = c.f64();
      return;
    }
    c.fail("data did not match any variant of untagged enum RallyIn");
  }
};

// ["full" or "half", "free" or "forced"]: two names, nothing else.
struct PolicyCodec {
  // The same text is used for a value that is not an array and for one that is too short.
  static constexpr std::string_view EXPECTING = "a tuple of size 2";
  static void write_json(std::string& o, const std::optional<PolicyPair>& v,
                         rec::NumberStyle = rec::NumberStyle::wire) {
    if (!v) {
      o += "null";
      return;
    }
    o += '[';
    json::write_str(o, rec::name_of(v->first));
    o += ',';
    json::write_str(o, rec::name_of(v->second));
    o += ']';
  }
  static nlohmann::json to_value(const std::optional<PolicyPair>& v) {
    if (!v) return nullptr;
    return nlohmann::json::array({std::string(rec::name_of(v->first)), std::string(rec::name_of(v->second))});
  }
  static void read_json(json::Cursor& c, std::optional<PolicyPair>& v) {
    if (c.null()) {
      v.reset();
      return;
    }
    std::uint32_t end = 0;
    const std::size_t count = c.enter_array(EXPECTING, &end);
    PolicyPair p{};
    // Example: ["full"] has count 1, so the second need fails with "invalid length 1, expected a
    // tuple of size 2" at the closing bracket.
    need<NameText<sim::player::RationsPolicy>>(c, count, end, EXPECTING, 0, p.first);
    need<NameText<sim::player::LabourPolicy>>(c, count, end, EXPECTING, 1, p.second);
    // A third element is an error here, unlike the positional records, which skip any extra
    // elements.
    if (count > 2) c.fail_at("trailing characters", end);
    v = p;
  }
};

// The oil nodes in the start record's node form, or none.
struct OptionalNodesCodec {
  // None is written as null and read back as none; a present list uses the six-integer tuple form.
  static void write_json(std::string& o, const std::optional<std::vector<NodeInfo>>& v) {
    if (v) {
      NodeTupleCodec::write_json(o, *v);
    } else {
      o += "null";
    }
  }
  static void read_json(json::Cursor& c, std::optional<std::vector<NodeInfo>>& v) {
    if (c.null()) {
      v.reset();
    } else {
      NodeTupleCodec::read_json(c, v.emplace());
    }
  }
};

namespace {

using MessageCodec = rec::TaggedCodec<ServerMsg>;

}  // namespace

// Parses the whole text, then reads one tagged object; a DecodeError from parsing or from reading
// becomes the error text, with no message.
Read<ServerMsg> read_server_msg(std::string_view text) {
  try {
    const json::Doc doc = json::Doc::parse(text);
    json::Cursor c(doc);
    // One object only: the positional form other tagged records take is no
    // server message.
    if (c.type() != json::Type::object) c.invalid_type(MessageCodec::expecting());
    ServerMsg message;
    MessageCodec::read_object(c, message);
    return {std::move(message), {}};
  } catch (const data::util::DecodeError& e) {
    return {std::nullopt, e.what()};
  }
}

// The snapshot and the server message are both written in the JsFormatter style.
std::string write_json(const Snapshot& v) {
  std::string o;
  rec::Codec<Snapshot>::write_json(o, v, JsFormatter);
  return o;
}

std::string write_json(const ServerMsg& v) {
  std::string o;
  MessageCodec::write_json(o, v, JsFormatter);
  return o;
}

nlohmann::json to_value(const SelfState& v) { return rec::Codec<SelfState>::to_value(v); }
nlohmann::json to_value(const GameOver& v) { return rec::Codec<GameOver>::to_value(v); }
nlohmann::json to_value(const PactRec& v) { return rec::Codec<PactRec>::to_value(v); }

// The readers for the snapshot records, including each positional record, which goes through its
// Positional codec.
template Read<Snapshot> read_json<Snapshot>(std::string_view);
template Read<SelfState> read_json<SelfState>(std::string_view);
template Read<DiploState> read_json<DiploState>(std::string_view);
template Read<PactRec> read_json<PactRec>(std::string_view);
template Read<GameOver> read_json<GameOver>(std::string_view);
template Read<UnitRec> read_json<UnitRec>(std::string_view);
template Read<BuildingRec> read_json<BuildingRec>(std::string_view);
template Read<BuildingExtra> read_json<BuildingExtra>(std::string_view);
template Read<OfferRec> read_json<OfferRec>(std::string_view);
template Read<OpinionReason> read_json<OpinionReason>(std::string_view);

}  // namespace core::net::protocol

namespace data::util::record {

using core::net::protocol::Positional;
using core::net::protocol::Snapshot;

// Defines the Codec members of a positional record by forwarding to Positional; the one-argument
// writer uses the wire style, and no to_value is defined here.
#define CV_POSITIONAL_DEFINE(T)                                                                     \
  void Codec<core::net::protocol::T>::write_json(std::string& o, const core::net::protocol::T& v) { \
    Positional<core::net::protocol::T>::write(o, v, NumberStyle::wire);                             \
  }                                                                                                 \
  void Codec<core::net::protocol::T>::write_json(std::string& o, const core::net::protocol::T& v,   \
                                                 NumberStyle style) {                               \
    Positional<core::net::protocol::T>::write(o, v, style);                                         \
  }                                                                                                 \
  void Codec<core::net::protocol::T>::read_json(json::Cursor& c, core::net::protocol::T& v) {       \
    Positional<core::net::protocol::T>::read(c, v);                                                 \
  }
CV_POSITIONAL_DEFINE(UnitRec)
CV_POSITIONAL_DEFINE(BuildingRec)
CV_POSITIONAL_DEFINE(BuildingExtra)
CV_POSITIONAL_DEFINE(OfferRec)
CV_POSITIONAL_DEFINE(OpinionReason)
#undef CV_POSITIONAL_DEFINE

void Codec<Snapshot>::write_json(std::string& o, const Snapshot& v) { write_json(o, v, NumberStyle::wire); }
// The snapshot is written as a JSON object of its members, laid out by RecordCodec, in the given
// style.
void Codec<Snapshot>::write_json(std::string& o, const Snapshot& v, NumberStyle style) {
  o += '{';
  RecordCodec<Snapshot>::write_members(o, v, true, StyledValue{style});
  o += '}';
}
// Reading goes through the generic record reader, not through Positional.
void Codec<Snapshot>::read_json(json::Cursor& c, Snapshot& v) { RecordCodec<Snapshot>::read_json(c, v); }

}  // namespace data::util::record
