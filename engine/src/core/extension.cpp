// The bindings' side of the extension entry: the callbacks that the entry
// function registers, handed to the engine through GDExtensionInitialization.
#include <godot_cpp/godot.hpp>

namespace godot {

namespace {

// One library per process, as a real extension is: the callbacks live for
// the process.
struct Callbacks {
  // While a callback is null, the matching level hook does nothing.
  GDExtensionBinding::Callback initializer = nullptr;
  GDExtensionBinding::Callback terminator = nullptr;
  // CORE is the minimum level unless the entry function sets another before init().
  ModuleInitializationLevel minimum = MODULE_INITIALIZATION_LEVEL_CORE;
};
// Shared by the InitObject setters and by the two level hooks, which take no userdata.
Callbacks callbacks;

// The engine's level is cast straight to the bindings' enum, so the two must use the same values.
void initialize_level(void*, GDExtensionInitializationLevel p_level) {
  if (callbacks.initializer != nullptr)
    callbacks.initializer(static_cast<ModuleInitializationLevel>(p_level));
}

void deinitialize_level(void*, GDExtensionInitializationLevel p_level) {
  if (callbacks.terminator != nullptr) callbacks.terminator(static_cast<ModuleInitializationLevel>(p_level));
}

}  // namespace

GDExtensionBinding::InitObject::InitObject(GDExtensionInterfaceGetProcAddress p_get_proc_address,
                                           GDExtensionClassLibraryPtr p_library,
                                           GDExtensionInitialization* r_initialization)
    : get_proc_address_(p_get_proc_address), library_(p_library), initialization_(r_initialization) {
  // Starting from defaults keeps callbacks from an earlier InitObject from carrying over.
  callbacks = Callbacks{};
}

// The setters are const because they write the file-scope callbacks, not the InitObject itself.
void GDExtensionBinding::InitObject::register_initializer(Callback p_init) const {
  callbacks.initializer = p_init;
}

void GDExtensionBinding::InitObject::register_terminator(Callback p_terminate) const {
  callbacks.terminator = p_terminate;
}

void GDExtensionBinding::InitObject::set_minimum_library_initialization_level(
    ModuleInitializationLevel p_level) const {
  callbacks.minimum = p_level;
}

GDExtensionBool GDExtensionBinding::InitObject::init() const {
  // Any null input makes init fail and leaves r_initialization untouched.
  if (get_proc_address_ == nullptr || library_ == nullptr || initialization_ == nullptr) return false;
  // callbacks.minimum is read at this point, so the minimum level must be set before init() is
  // called.
  initialization_->minimum_initialization_level =
      static_cast<GDExtensionInitializationLevel>(callbacks.minimum);
  // No userdata is needed, because the hooks read the file-scope callbacks.
  initialization_->userdata = nullptr;
  initialization_->initialize = &initialize_level;
  initialization_->deinitialize = &deinitialize_level;
  return true;
}

}  // namespace godot
