#pragma once
// The map as it travels to a viewer at the start of a match.

#include <vector>

#include "data/src/map/terrain.hpp"

namespace core::net::mapcodec {

struct PackedMap {
  data::map::terrain::SerializedMap form{};
  std::vector<data::map::terrain::MapNode> nodes{};  // emptied when nodes travel apart
  friend bool operator==(const PackedMap&, const PackedMap&) = default;
};

// The packed form of a map's text form.
PackedMap pack_map(const data::map::terrain::SerializedMap& form);

}  // namespace core::net::mapcodec
