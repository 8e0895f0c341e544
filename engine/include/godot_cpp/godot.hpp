// Engine API 4.4 stand-in: the extension's entry support.
#pragma once

#include <gdextension_interface.h>

namespace godot {

enum ModuleInitializationLevel {
  MODULE_INITIALIZATION_LEVEL_CORE = GDEXTENSION_INITIALIZATION_CORE,
  MODULE_INITIALIZATION_LEVEL_SERVERS = GDEXTENSION_INITIALIZATION_SERVERS,
  MODULE_INITIALIZATION_LEVEL_SCENE = GDEXTENSION_INITIALIZATION_SCENE,
  MODULE_INITIALIZATION_LEVEL_EDITOR = GDEXTENSION_INITIALIZATION_EDITOR,
  MODULE_INITIALIZATION_LEVEL_MAX,
};

class GDExtensionBinding {
 public:
  using Callback = void (*)(ModuleInitializationLevel p_level);

  // Built by the extension's entry function over the engine's arguments;
  // init() fills r_initialization for the engine.
  class InitObject {
   public:
    InitObject(GDExtensionInterfaceGetProcAddress p_get_proc_address, GDExtensionClassLibraryPtr p_library,
               GDExtensionInitialization* r_initialization);

    void register_initializer(Callback p_init) const;
    void register_terminator(Callback p_terminate) const;
    void set_minimum_library_initialization_level(ModuleInitializationLevel p_level) const;
    GDExtensionBool init() const;

   private:
    GDExtensionInterfaceGetProcAddress get_proc_address_;
    GDExtensionClassLibraryPtr library_;
    GDExtensionInitialization* initialization_;
  };
};

}  // namespace godot
