#pragma once
// Declaring internally tagged variants: a std::variant whose JSON form is
// one object holding the kind's tag under a tag key beside the kind's own
// fields, e.g. {"c":"stop","ids":[17,18]}.
//
//   namespace kind {
//   struct Stop { std::vector<std::uint32_t> ids; };   // declared with record_of
//   struct Surrender {};                               // no fields: the tag alone
//   }
//   using Command = std::variant<kind::Stop, kind::Surrender>;
//   namespace kind {
//   constexpr auto tagged_of(const Command*) { return rec::tagged("Command", "c", {"stop", "surrender"}); }
//   }
//
// `tagged_of` goes in the namespace of the alternatives (argument-dependent
// lookup). `rec::tagged(name, key, rec::index_tags, {...})` also takes a
// kind's position as its tag when reading. The codec is in tagged_codec.hpp;
// expand it in one .cpp (the command record is the example).

#include <array>
#include <cstddef>
#include <string_view>
#include <variant>

namespace data::util::record {

template <std::size_t N>
struct TaggedDesc {
  static constexpr std::size_t size = N;
  std::string_view name;
  std::string_view key;
  std::array<std::string_view, N> names;
  bool index_tags = false;
};

struct IndexTagsOpt {};
inline constexpr IndexTagsOpt index_tags{};

template <std::size_t N>
constexpr TaggedDesc<N> tagged(std::string_view name, std::string_view key, const std::string_view (&n)[N]) {
  TaggedDesc<N> d{name, key, {}};
  for (std::size_t i = 0; i < N; ++i) d.names[i] = n[i];
  return d;
}

template <std::size_t N>
constexpr TaggedDesc<N> tagged(std::string_view name, std::string_view key, IndexTagsOpt,
                               const std::string_view (&n)[N]) {
  TaggedDesc<N> d = tagged(name, key, n);
  d.index_tags = true;
  return d;
}

void tagged_of() = delete;

template <class T>
concept DeclaredTagged = requires {
  tagged_of(static_cast<const T*>(nullptr));
};

template <DeclaredTagged T>
inline constexpr auto tagged_desc = tagged_of(static_cast<const T*>(nullptr));

// The tag of a value's kind.
template <DeclaredTagged V>
constexpr std::string_view tag_of(const V& v) {
  return tagged_desc<V>.names[v.index()];
}

}  // namespace data::util::record
