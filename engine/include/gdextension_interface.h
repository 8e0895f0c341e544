/* Engine API 4.4 stand-in: the types of the extension entry function and of
   a call's error report, under their names in the engine's extension
   documentation. It holds these types only. */
#ifndef GDEXTENSION_INTERFACE_H
#define GDEXTENSION_INTERFACE_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* Declares the C types an extension entry function works with: the lookup that returns interface
   functions by name, the opaque library handle, and the initialization record it fills in, with
   its minimum level, user data, and initialize and deinitialize callbacks, each given a level. The
   initialization levels run from core through servers and scene to editor, followed by a maximum
   marker. A call error report pairs an error kind with two integers, argument and expected. All
   declarations sit inside extern "C" so that C and C++ callers share one layout. */
typedef uint8_t GDExtensionBool;
typedef int64_t GDExtensionInt;
typedef void* GDExtensionClassLibraryPtr;
typedef void (*GDExtensionInterfaceFunctionPtr)(void);
typedef GDExtensionInterfaceFunctionPtr (*GDExtensionInterfaceGetProcAddress)(const char* p_function_name);

typedef enum {
  GDEXTENSION_INITIALIZATION_CORE,
  GDEXTENSION_INITIALIZATION_SERVERS,
  GDEXTENSION_INITIALIZATION_SCENE,
  GDEXTENSION_INITIALIZATION_EDITOR,
  GDEXTENSION_MAX_INITIALIZATION_LEVEL,
} GDExtensionInitializationLevel;

typedef struct {
  GDExtensionInitializationLevel minimum_initialization_level;
  void* userdata;
  void (*initialize)(void* userdata, GDExtensionInitializationLevel p_level);
  void (*deinitialize)(void* userdata, GDExtensionInitializationLevel p_level);
} GDExtensionInitialization;

typedef GDExtensionBool (*GDExtensionInitializationFunction)(
    GDExtensionInterfaceGetProcAddress p_get_proc_address, GDExtensionClassLibraryPtr p_library,
    GDExtensionInitialization* r_initialization);

typedef enum {
  GDEXTENSION_CALL_OK,
  GDEXTENSION_CALL_ERROR_INVALID_METHOD,
  GDEXTENSION_CALL_ERROR_INVALID_ARGUMENT,
  GDEXTENSION_CALL_ERROR_TOO_MANY_ARGUMENTS,
  GDEXTENSION_CALL_ERROR_TOO_FEW_ARGUMENTS,
  GDEXTENSION_CALL_ERROR_INSTANCE_IS_NULL,
  GDEXTENSION_CALL_ERROR_METHOD_NOT_CONST,
} GDExtensionCallErrorType;

typedef struct {
  GDExtensionCallErrorType error;
  int32_t argument;
  int32_t expected;
} GDExtensionCallError;

#ifdef __cplusplus
}
#endif

#endif
