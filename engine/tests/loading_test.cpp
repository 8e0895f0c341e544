#include <gtest/gtest.h>

#include <string>

#include <godot_cpp/classes/engine.hpp>
#include <godot_cpp/classes/file_access.hpp>
#include <godot_cpp/classes/node3d.hpp>
#include <godot_cpp/classes/packed_scene.hpp>
#include <godot_cpp/classes/resource_loader.hpp>
#include <godot_cpp/classes/shader.hpp>
#include <godot_cpp/classes/texture2d.hpp>
#include <godot_cpp/classes/texture_layered.hpp>

#include "engine/src/testing/testing.hpp"

using namespace godot;
namespace et = engine::testing;

TEST(Loading, ResourcesComeFromTheTestsRoot) {
  et::Host host;
  host.set_res_root(CV_TEST_DATA_DIR);
  ResourceLoader* loader = ResourceLoader::get_singleton();

  Ref<Shader> shader = loader->load("res://shaders/edge.gdshader");
  ASSERT_TRUE(shader.is_valid());
  EXPECT_EQ(shader->get_code(), String("shader_type spatial;\nuniform vec4 border_color;\n"));
  // The dotted path normalizes to the same key, so the cache returns the same instance.
  // CACHE_MODE_IGNORE bypasses the cache and yields a new one.
  EXPECT_EQ(loader->load("res://shaders/../shaders/./edge.gdshader"), Ref<Resource>(shader));
  EXPECT_NE(loader->load("res://shaders/edge.gdshader", "", ResourceLoader::CACHE_MODE_IGNORE),
            Ref<Resource>(shader));

  EXPECT_TRUE(Ref<Texture2D>(loader->load("res://textures/grass.png")).is_valid());
  // The hint selects the class the same PNG loads as. Ignoring the cache keeps the Texture2D
  // already cached for this path from answering.
  EXPECT_TRUE(Ref<TextureLayered>(loader->load("res://textures/grass.png", "TextureLayered",
                                               ResourceLoader::CACHE_MODE_IGNORE))
                  .is_valid());
  EXPECT_EQ(host.messages().size(), 0u);

  // Missing: null and one engine error naming it, suppressed while printing is off.
  struct Case {
    const char* path;
    const char* hint;
    bool printing;
  };
  // Each case must return null and leave exactly one engine message. A path escaping the root with
  // .. is refused like a missing file.
  const Case refused[] = {
      {"res://sounds/none.ogg", "", true},
      {"res://sounds/none.ogg", "", false},
      {"res://../outside", "", true},
      {"res://textures/grass.png", "Shader", true},  // another class than the hint
      {"res://models/tree.glb", "", true},           // loads only when registered
  };
  for (const Case& k : refused) {
    host.clear_messages();
    Engine::get_singleton()->set_print_error_messages(k.printing);
    EXPECT_TRUE(loader->load(k.path, k.hint).is_null()) << k.path;
    // Printing is restored before the assertions, so a failing ASSERT cannot leave it off for
    // later cases.
    Engine::get_singleton()->set_print_error_messages(true);
    const auto messages = host.messages();
    ASSERT_EQ(messages.size(), 1u) << k.path;
    EXPECT_EQ(messages[0].origin, et::Origin::engine);
    // With printing off, the error is still recorded but marked suppressed.
    EXPECT_EQ(messages[0].suppressed, !k.printing);
  }
  // Messages are cleared each round, so what remains is the last case's: the unregistered model.
  EXPECT_NE(host.messages()[0].text.find("models/tree.glb"), std::string::npos);

  // A registered resource wins over the file at its path.
  Ref<Shader> registered;
  registered.instantiate();
  host.add_resource("res://shaders/edge.gdshader", registered);
  EXPECT_EQ(loader->load("res://shaders/edge.gdshader"), Ref<Resource>(registered));
  // The recorder tags a load served by a host registration as registered.
  EXPECT_EQ(host.recorder().loads().back(),
            (std::pair<std::string, std::string>{"res://shaders/edge.gdshader", "registered"}));

  host.clear_messages();
  const PackedByteArray bytes = FileAccess::get_file_as_bytes("res://textures/grass.png");
  ASSERT_EQ(bytes.size(), 19);
  EXPECT_EQ(bytes[1], 'P');
  EXPECT_EQ(FileAccess::get_file_as_bytes(String(CV_TEST_DATA_DIR) + "/textures/grass.png"), bytes);
  EXPECT_TRUE(FileAccess::get_file_as_bytes("res://textures/none.png").is_empty());
  EXPECT_EQ(host.messages().size(), 0u);
}

TEST(Loading, PackedScenesBuildFreshTrees) {
  et::Host host;
  Ref<PackedScene> scene = et::packed_scene([] {
    auto* tree = memnew(Node3D);
    tree->set_name("tree");
    auto* leaves = memnew(Node3D);
    leaves->set_name("leaves");
    tree->add_child(leaves);
    return tree;
  });
  host.add_resource("res://models/tree.glb", scene);
  Ref<PackedScene> loaded = ResourceLoader::get_singleton()->load("res://models/tree.glb", "PackedScene");
  ASSERT_TRUE(loaded.is_valid());
  // Each instantiate runs the builder again, so the two trees are separate. The caller owns each
  // one and must free it.
  Node* a = loaded->instantiate();
  Node* b = loaded->instantiate();
  ASSERT_NE(a, nullptr);
  EXPECT_NE(a, b);
  EXPECT_NE(a->get_node_or_null("leaves"), nullptr);
  memdelete(a);
  memdelete(b);
  Ref<PackedScene> empty;
  empty.instantiate();
  // A scene with no builder instantiates to null and reports the single engine error counted
  // below.
  EXPECT_EQ(empty->instantiate(), nullptr);
  EXPECT_EQ(host.count(et::Origin::engine), 1u);
}
