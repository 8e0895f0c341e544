#pragma once
// `cv frames`: what its files share. The command plays the engine: it loads
// the extension into the engine layer's host, stands in for the game
// project's files, and drives frames as an engine's main loop would.
//
// By design `cv frames` hosts the engine stand-in's own engine, not a real
// one.

#include <cstdint>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

namespace engine::testing {
class Host;
}

namespace tools::cv::frames {

// The game project's files the library loads, stood in by placeholders:
// blank shaders (registered with the host, so that what is drawn can be told
// apart by its shader), textures and sound files under `root`, and model
// packs holding a small box under every key the model rules fall back to for
// the nations in play.
struct Project {
  std::filesystem::path root;
  std::map<std::uint64_t, std::string> shaders;  // a shader's instance id: its file stem
};

// Writes the files under `root` (created on demand), points "res://" there
// and registers the shaders; std::runtime_error when a file cannot be
// written.
Project make_project(engine::testing::Host& host, const std::filesystem::path& root,
                     const std::vector<std::string>& nations);

}  // namespace tools::cv::frames
