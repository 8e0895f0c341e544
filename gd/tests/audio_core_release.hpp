#pragma once
// The audio core is process-wide and outlives every view, while each test
// makes a host of its own: a test that let the core come up drops it here,
// and frees its node when the node never entered a tree (a node in the tree
// goes with the tree).

#include <cstdint>

#include <godot_cpp/core/memory.hpp>
#include <godot_cpp/variant/utility_functions.hpp>

#include "gd/src/audio/audio.hpp"

namespace audio_core_release {

inline void release_core() {
  auto& slot = gd::audio::CORE;
  if (!slot.core) return;
  gd::audio::CvAudio* node = slot.core->node;
  const bool orphan =
      godot::UtilityFunctions::is_instance_id_valid(int64_t(slot.core->node_id)) && !node->is_inside_tree();
  slot.core.reset();
  if (orphan) memdelete(node);
}

}  // namespace audio_core_release
