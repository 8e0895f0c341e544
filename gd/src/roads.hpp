#pragma once
// The roads of a match on the rendering server. Planning and meshing run on
// a worker thread "roads" that owns the road builder and its own copy of the
// ground; the layer, on the main thread, decides each frame whether the
// roads may have changed, keeps at most one request with the worker, and
// swaps the meshes of changed chunks in nearest to the view first, a few
// per frame. Every engine object is made and freed on the main thread; the
// worker sees plain data only.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <thread>
#include <variant>
#include <vector>

#include <godot_cpp/classes/ref.hpp>
#include <godot_cpp/classes/texture2d.hpp>
#include <godot_cpp/variant/rid.hpp>

#include "client/src/util/channel.hpp"
#include "data/src/util/collections.hpp"
#include "gd/src/resources.hpp"
#include "render/src/road_builder.hpp"

namespace core::net::client_world {
struct ClientWorld;
}

namespace godot {
class ArrayMesh;
class ShaderMaterial;
}  // namespace godot

namespace gd::roads {

namespace road_builder = ::render::road_builder;
namespace road_geometry = ::render::road_geometry;
using ClientWorld = ::core::net::client_world::ClientWorld;

// One rebuild request: the builder's own record.
using Request = road_builder::Request;

// What the worker sends back: the chunks one build changed, or the text of
// the error that ended the worker.
using Result = std::variant<std::vector<road_builder::RoadChunk>, std::string>;

// One build of the worker (the builder's `build`, unless a test swaps it).
using BuildStep =
    std::function<std::vector<road_builder::RoadChunk>(road_builder::RoadBuilder&, const Request&)>;

// Starts a named thread; none, with the system's reason in the last
// argument, when it cannot.
using Spawn = std::function<std::optional<std::thread>(std::string, std::function<void()>, std::string&)>;

// The body of the thread "roads": makes the builder from the copy, then
// answers requests one at a time until the request channel closes or the
// result channel is gone. Any exception ends it after one error report.
void worker(road_builder::GroundCopy copy, client::util::channel::Receiver<Request> requests,
            client::util::channel::Sender<Result> results, const BuildStep& build);

// An engine mesh of road arrays: one triangle surface with positions,
// normals, colour and blend, ground colour, and grain/earth/solid in the
// three custom channels, triangles wound for the engine.
godot::Ref<godot::ArrayMesh> road_mesh(const road_geometry::RoadMeshArrays& arrays);

// The format flags of a road surface: custom channels 0, 1 and 2 each as
// four floats.
inline constexpr std::int64_t ROAD_SURFACE_FLAGS = 4186112;

// Resources the road material binds.
inline constexpr const char* ROAD_SHADER = resources::ROAD_SHADER;
inline constexpr const char* GROUND_ALBEDO = resources::GROUND_ALBEDO;
inline constexpr const char* GROUND_NORMAL = resources::GROUND_NORMAL;

// The textures the road shader reads beside its own.
struct Textures {
  godot::Ref<godot::Texture2D> fog{};
  godot::Ref<godot::Texture2D> tiles{};
  godot::Ref<godot::Texture2D> palette{};
};

// How the layer runs its worker; tests replace either part.
struct WorkerHooks {
  BuildStep build{};  // empty: the builder's own
  Spawn spawn{};      // empty: a named system thread
};

class RoadLayer {
 public:
  // heights: the map's (W + 1) x (H + 1) vertex heights. A worker that
  // cannot be started, a shader or a texture that cannot be loaded is
  // printed; the layer then runs with what it has.
  RoadLayer(const ClientWorld& world, std::span<const float> heights, godot::RID scenario,
            const Textures& textures, WorkerHooks hooks = {});
  // Frees every road instance, then closes the request channel and waits
  // for the worker to finish (at most the build it is running).
  ~RoadLayer();
  RoadLayer(const RoadLayer&) = delete;
  RoadLayer& operator=(const RoadLayer&) = delete;

  // Queues the tiles whose terrain changed for the next request: each index
  // with its code from `tiles`. Indices off the map are skipped.
  void tiles_changed(std::span<const std::size_t> changed, std::span<const std::uint8_t> tiles);

  // Once a frame: takes what the worker sent, swaps meshes in, and sends a
  // request when the world changed. `now_ms` is the wall clock in
  // milliseconds; (cx, cz) the centre of the ground in view.
  void update(const ClientWorld& world, double now_ms, double cx, double cz);

  // Takes every result waiting, without blocking.
  void receive();
  // Swaps pending chunks in, nearest to (cx, cz) first, until the budget of
  // this frame is spent (at least one chunk when any is pending).
  void swap(double cx, double cz);

  // The signature of what the roads are planned from, but for road wear:
  // buildings, resource nodes (by version) and ages.
  std::uint32_t signature(const ClientWorld& world);

  // Milliseconds of engine tick time a frame may spend swapping.
  double swap_budget_ms = 2.0;

  // --- State, read by tests and benchmarks.
  struct Shown {
    godot::Ref<godot::ArrayMesh> mesh;
    godot::RID instance;
  };
  bool busy() const { return busy_; }
  bool has_worker() const { return thread_.has_value(); }
  const ::data::util::FastMap<std::uint32_t, Shown>& meshes() const { return meshes_; }
  std::size_t pending() const { return pending_.size(); }
  const std::vector<std::uint32_t>& queued_edits() const { return edits_; }
  const godot::Ref<godot::ShaderMaterial>& material() const { return material_; }
  std::uint32_t chunks_per_row() const { return chunks_per_row_; }

 private:
  void make_material(std::uint32_t width, std::uint32_t height, const Textures& textures);
  void show(std::uint32_t chunk, const std::optional<road_geometry::RoadMeshArrays>& arrays);
  Request request(const ClientWorld& world);
  std::int32_t kind_id(std::string_view kind);
  void copy_roads(const std::vector<std::uint8_t>& roads);

  std::optional<client::util::channel::Sender<Request>> requests_;
  std::optional<client::util::channel::Receiver<Result>> results_;
  std::vector<std::uint32_t> edits_;
  std::optional<std::uint32_t> last_sig_;
  ::data::util::FastMap<std::uint32_t, Shown> meshes_;
  ::data::util::FastMap<std::uint32_t, std::optional<road_geometry::RoadMeshArrays>> pending_;
  ::data::util::FastMap<std::string, std::int32_t> kind_ids_;
  // The road grid the requests carry. Once the worker has let go of it, a
  // newer grid is written over it in place: a fresh copy of a large map's
  // grid costs the frame its pages (some milliseconds) at every request.
  std::shared_ptr<std::vector<std::uint8_t>> roads_;
  godot::Ref<godot::ShaderMaterial> material_;
  godot::RID scenario_;
  double last_time_;
  std::uint64_t last_roads_;
  std::uint64_t bld_version_;
  std::uint32_t bld_hash_ = 0;
  std::uint32_t chunks_per_row_ = 0;
  std::uint64_t copied_roads_;
  bool busy_ = false;
  std::size_t tile_count_ = 0;
  bool worker_failed_ = false;  // its error was printed
  std::optional<std::thread> thread_;
};

}  // namespace gd::roads
