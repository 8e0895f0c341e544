#pragma once
// The names over cities and the numbers over the viewer's unit groups, placed
// on the screen once a frame through the camera snapshot.

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "gd/src/entities/frame_ids.hpp"

namespace core::net::client_world {
struct ClientWorld;
}

namespace gd::overlays {

struct Projector;

struct CityLabel {
  std::optional<double> occupation;  // the city's occupation timer while it runs
  std::string name;
  std::uint32_t id = 0;
  float x = 0;  // pixels
  float y = 0;
  std::int32_t owner = 0;
  bool capital = false;
  bool ghost = false;  // remembered under fog, not seen
};

struct GroupLabel {
  std::int32_t group = 0;
  float x = 0;
  float y = 0;
  bool guard = false;
};

// Screen sums of one group while its units are gathered.
struct GroupSum {
  std::int32_t group = 0;
  double sum_x = 0;
  float min_y = 0;
  std::uint32_t count = 0;
};

// Lift of a city's label above the ground by its tier.
double city_label_lift(std::uint32_t tier);

struct Labels {
  std::vector<CityLabel> cities;
  std::vector<GroupLabel> groups;
  std::vector<GroupSum> sums;  // scratch

  // Empties every list.
  void clear();
  // The frame's labels: every named city, and every group of the viewer
  // with a unit drawn on screen (`drawn`: each unit's drawn x, y, z).
  void build(const core::net::client_world::ClientWorld& world, const entities::DrawnPositions& drawn,
             const Projector& projector);
};

}  // namespace gd::overlays
