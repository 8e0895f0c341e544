#pragma once
// Map model: the map of one match and the small vocabulary every part uses
// to speak of maps.

#include <array>
#include <cstdint>
#include <optional>
#include <string_view>

namespace data::map::terrain {

enum class MapType : std::uint8_t { continental, lakes, highlands, mediterranean, world, archipelago };

enum class MapSize : std::uint8_t { tiny, small, medium, large, huge, gigantic };

inline constexpr std::array<MapType, 6> ALL_MAP_TYPES{MapType::continental,   MapType::lakes,
                                                      MapType::highlands,     MapType::mediterranean,
                                                      MapType::world,         MapType::archipelago};
inline constexpr std::array<MapSize, 6> ALL_MAP_SIZES{MapSize::tiny,  MapSize::small, MapSize::medium,
                                                      MapSize::large, MapSize::huge,  MapSize::gigantic};

constexpr std::string_view as_str(MapType t) {
  constexpr std::array<std::string_view, 6> names{"continental",   "lakes", "highlands",
                                                  "mediterranean", "world", "archipelago"};
  return names[static_cast<std::size_t>(t)];
}

constexpr std::string_view as_str(MapSize s) {
  constexpr std::array<std::string_view, 6> names{"tiny", "small", "medium", "large", "huge", "gigantic"};
  return names[static_cast<std::size_t>(s)];
}

// Exact, case-sensitive: no trimming, no other spellings, no numbers.
constexpr std::optional<MapType> parse_map_type(std::string_view text) {
  for (MapType t : ALL_MAP_TYPES) {
    if (as_str(t) == text) return t;
  }
  return std::nullopt;
}

constexpr std::optional<MapSize> parse_map_size(std::string_view text) {
  for (MapSize s : ALL_MAP_SIZES) {
    if (as_str(s) == text) return s;
  }
  return std::nullopt;
}

}  // namespace data::map::terrain
