#include "gd/src/lib/extension.hpp"

#include "gd/src/audio/audio.hpp"
#include "gd/src/meshes/library.hpp"
#include "gd/src/stress/stress.hpp"

namespace gd::lib::extension {

const std::vector<Registration>& script_classes() {
  // One line per script class, in the order of registration. A class never
  // registers itself from a static object of its own file: the linker drops
  // an object file of a static library that nothing references.
  static const std::vector<Registration> list = {
      &bind::register_class<meshes::ModelLibrary>,
      &bind::register_class<gd::audio::CvAudio>,
      &bind::register_class<stress::StressTest>,
  };
  return list;
}

GDExtensionBool init_library(GDExtensionInterfaceGetProcAddress p_get_proc_address,
                             GDExtensionClassLibraryPtr p_library,
                             GDExtensionInitialization* r_initialization,
                             godot::GDExtensionBinding::Callback p_initializer) {
  godot::GDExtensionBinding::InitObject init(p_get_proc_address, p_library, r_initialization);
  init.register_initializer(p_initializer);
  init.register_terminator(&CorvanthExtension::terminate);
  init.set_minimum_library_initialization_level(godot::MODULE_INITIALIZATION_LEVEL_SCENE);
  return init.init();
}

}  // namespace gd::lib::extension

namespace gd {

void CorvanthExtension::initialize(godot::ModuleInitializationLevel p_level,
                                   const std::vector<lib::extension::Registration>& p_classes) {
  if (p_level != godot::MODULE_INITIALIZATION_LEVEL_SCENE) return;
  for (lib::extension::Registration r : p_classes) r();
}

void CorvanthExtension::terminate(godot::ModuleInitializationLevel) {}

}  // namespace gd

extern "C" GDExtensionBool corvanth_library_init(GDExtensionInterfaceGetProcAddress p_get_proc_address,
                                                 GDExtensionClassLibraryPtr p_library,
                                                 GDExtensionInitialization* r_initialization) {
  return gd::lib::extension::init_library(
      p_get_proc_address, p_library, r_initialization, [](godot::ModuleInitializationLevel p_level) {
        gd::CorvanthExtension::initialize(p_level, gd::lib::extension::script_classes());
      });
}
