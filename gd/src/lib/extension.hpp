#pragma once
// The library's entry: the exported symbol the engine calls when it loads
// the library (the extension configuration names it as its entry_symbol),
// and CorvanthExtension, which registers the script classes at the scene
// level and does nothing else.

#include <vector>

#include <gdextension_interface.h>
#include <godot_cpp/godot.hpp>

namespace gd::lib::extension {

// A script class's registration function (bind::register_class<T>).
using Registration = void (*)();

// The script classes, in the order they register: one line per class in
// extension.cpp.
const std::vector<Registration>& script_classes();

// What an entry function does: the engine's initialization record over
// p_initializer (which gets each level) and CorvanthExtension's terminator,
// with the scene level as the minimum.
GDExtensionBool init_library(GDExtensionInterfaceGetProcAddress p_get_proc_address,
                             GDExtensionClassLibraryPtr p_library,
                             GDExtensionInitialization* r_initialization,
                             godot::GDExtensionBinding::Callback p_initializer);

}  // namespace gd::lib::extension

namespace gd {

class CorvanthExtension {
 public:
  // At the scene level: registers p_classes in their order. Nothing at the
  // other levels.
  static void initialize(godot::ModuleInitializationLevel p_level,
                         const std::vector<lib::extension::Registration>& p_classes);
  // Nothing: the engine unregisters an extension's classes when it unloads.
  static void terminate(godot::ModuleInitializationLevel p_level);
};

}  // namespace gd

extern "C" __attribute__((visibility("default"))) GDExtensionBool corvanth_library_init(
    GDExtensionInterfaceGetProcAddress p_get_proc_address, GDExtensionClassLibraryPtr p_library,
    GDExtensionInitialization* r_initialization);
