#pragma once
// The model library as the engine-free drawing logic sees it: the only thing
// the look and model-key rules need to know is whether a model of a given key
// has been loaded. The engine's model library class implements this; tests
// use a small set of keys.

#include <string_view>

namespace render::library {

class ModelLibrary {
 public:
  virtual ~ModelLibrary() = default;
  // Whether a model with this key is loaded.
  virtual bool has(std::string_view key) const = 0;
};

}  // namespace render::library
