#pragma once
// Loading a shared library as the system loads a module: LoadLibrary opens
// it (dlopen) and calls its entry point, an exported C function
//   int DllMain(void* instance, uint32_t reason, void* reserved);
// with DLL_PROCESS_ATTACH; an answer of FALSE unloads it again and the load
// fails. The instance handed to DllMain is the module handle LoadLibrary
// returns, the handle the library registers its resources under
// (SetModuleResources) and loads its strings and dialogs from. FreeLibrary
// calls DllMain with DLL_PROCESS_DETACH before the library is closed. Loads
// of the same file are counted: only the first attaches, only the last free
// detaches. A library without DllMain loads as one that agreed.
//
// A refused attach is followed by the detach call before the library is
// closed, as the system does.
//
// Threads: any thread; loads and frees are serialised by one recursive lock,
// the loader lock, held while DllMain runs.

#include <cstdint>
#include <string>

#include "platform/base/Types.h"

namespace platform {

inline constexpr std::uint32_t DLL_PROCESS_DETACH = 0;
inline constexpr std::uint32_t DLL_PROCESS_ATTACH = 1;

// The entry point's type.
using DllEntryPoint = int (*)(void* instance, std::uint32_t reason, void* reserved);

// The generic function pointer GetProcAddress answers; cast to the real type.
using FARPROC = void (*)();

inline constexpr LONG ERROR_MOD_NOT_FOUND = 126;
inline constexpr LONG ERROR_PROC_NOT_FOUND = 127;
inline constexpr LONG ERROR_DLL_INIT_FAILED = 1114;

// A path with a '/' opens that file; a bare name is searched as dlopen
// searches. Null on failure, with GetLastError ERROR_MOD_NOT_FOUND (not
// found or not loadable) or ERROR_DLL_INIT_FAILED (DllMain answered FALSE)
// and LoadLibraryErrorText saying why.
HMODULE LoadLibrary(const char* path);
// The exported function or variable of the name; null (ERROR_PROC_NOT_FOUND)
// when it has none or the module is not loaded.
FARPROC GetProcAddress(HMODULE module, const char* name);
// Drops one load; the last one detaches and closes the library, whose
// resources are unregistered. FALSE for a module that is not loaded.
BOOL FreeLibrary(HMODULE module);

// Why this thread's last failed LoadLibrary failed, for a message.
std::string LoadLibraryErrorText();

}  // namespace platform
