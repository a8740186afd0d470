#include "platform/ui/Module.h"

#include <dlfcn.h>
#include <link.h>

#include <climits>
#include <cstdlib>
#include <map>
#include <mutex>

#include "platform/ui/Resources.h"

namespace platform {
namespace {

struct LoadedModule {
  void* handle = nullptr;
  int loads = 0;
};

// The loader lock: loads, frees and the DllMain calls they make. Recursive,
// so an entry point may load another library as it may on the system.
struct Loader {
  std::recursive_mutex mutex;
  std::map<HMODULE, LoadedModule> modules;
};
Loader& TheLoader() {
  static Loader loader;
  return loader;
}

thread_local std::string lastLoadError;

void Fail(LONG code, std::string why) {
  lastLoadError = std::move(why);
  SetLastError(static_cast<DWORD>(code));
}

// The file the library was loaded from, resolved, so that two names of one
// file are one module.
std::string LoadedPath(void* handle, const char* asked) {
  link_map* map = nullptr;
  const char* path = asked;
  if (::dlinfo(handle, RTLD_DI_LINKMAP, &map) == 0 && map != nullptr && map->l_name != nullptr &&
      map->l_name[0] != '\0') {
    path = map->l_name;
  }
  char resolved[PATH_MAX];
  return ::realpath(path, resolved) != nullptr ? std::string(resolved) : std::string(path);
}

DllEntryPoint EntryPoint(void* handle) {
  return reinterpret_cast<DllEntryPoint>(::dlsym(handle, "DllMain"));
}

}  // namespace

HMODULE LoadLibrary(const char* path) {
  if (path == nullptr || path[0] == '\0') {
    Fail(ERROR_MOD_NOT_FOUND, "no file name");
    return nullptr;
  }
  Loader& loader = TheLoader();
  std::lock_guard lock(loader.mutex);
  void* handle = ::dlopen(path, RTLD_NOW | RTLD_LOCAL);
  if (handle == nullptr) {
    const char* why = ::dlerror();
    Fail(ERROR_MOD_NOT_FOUND, why != nullptr ? why : "cannot be loaded");
    return nullptr;
  }
  HMODULE module = RegisterModule(LoadedPath(handle, path).c_str());
  auto known = loader.modules.find(module);
  if (known != loader.modules.end()) {
    ::dlclose(handle);  // the first load's handle stands for every later one
    ++known->second.loads;
    return module;
  }
  if (DllEntryPoint entry = EntryPoint(handle); entry != nullptr) {
    if (entry(module, DLL_PROCESS_ATTACH, nullptr) == FALSE) {
      // As the system does: a refused attach is followed by the detach.
      entry(module, DLL_PROCESS_DETACH, nullptr);
      SetModuleResources(module, nullptr);
      ::dlclose(handle);
      Fail(ERROR_DLL_INIT_FAILED, "its DllMain refused to load");
      return nullptr;
    }
  }
  loader.modules.emplace(module, LoadedModule{handle, 1});
  return module;
}

FARPROC GetProcAddress(HMODULE module, const char* name) {
  Loader& loader = TheLoader();
  std::lock_guard lock(loader.mutex);
  auto known = loader.modules.find(module);
  void* symbol = known == loader.modules.end() || name == nullptr
                     ? nullptr
                     : ::dlsym(known->second.handle, name);
  if (symbol == nullptr) SetLastError(static_cast<DWORD>(ERROR_PROC_NOT_FOUND));
  return reinterpret_cast<FARPROC>(symbol);
}

BOOL FreeLibrary(HMODULE module) {
  Loader& loader = TheLoader();
  std::lock_guard lock(loader.mutex);
  auto known = loader.modules.find(module);
  if (known == loader.modules.end()) {
    SetLastError(static_cast<DWORD>(ERROR_INVALID_HANDLE));
    return FALSE;
  }
  if (--known->second.loads > 0) return TRUE;
  void* handle = known->second.handle;
  loader.modules.erase(known);
  if (DllEntryPoint entry = EntryPoint(handle); entry != nullptr)
    entry(module, DLL_PROCESS_DETACH, nullptr);
  // The resources are the library's data: they go with it.
  SetModuleResources(module, nullptr);
  ::dlclose(handle);
  return TRUE;
}

std::string LoadLibraryErrorText() { return lastLoadError; }

}  // namespace platform
