/*
 * Keeps a process-wide table of modules by name, each with resource data it borrows, and loads
 * strings, icons and cursors from that data. Modules are created under the table's mutex and
 * nothing here removes one, so a module handle stays usable for the process. The program is the
 * module with the empty name, made the first time RegisterModule or GetModuleHandle gets a null
 * name. Icons and cursors are cached in function-local maps, one object per key, and the handles
 * returned point at those cached objects.
 */
#include "platform/ui/Resources.h"

#include <cstring>
#include <memory>
#include <mutex>

struct platform::Module {
  std::string name;
  const platform::ModuleResources* resources = nullptr;
};

namespace platform {
namespace {

struct ModuleTable {
  std::mutex mutex;
  std::map<std::string, std::unique_ptr<Module>> modules;
};
// A function-local static, so the table is built on first use whatever the order in which other
// statics start.
ModuleTable& Modules() {
  static ModuleTable table;
  return table;
}

// The caller holds table.mutex. With create false an unknown name gives null; with create true it
// is added once, and later calls return the same object.
Module* ModuleLocked(ModuleTable& table, const std::string& name, bool create) {
  auto it = table.modules.find(name);
  if (it != table.modules.end()) return it->second.get();
  if (!create) return nullptr;
  auto module = std::make_unique<Module>();
  module->name = name;
  Module* raw = module.get();
  table.modules.emplace(name, std::move(module));
  return raw;
}

// Standard icons and cursors, made once, for the life of the process.
HICON StandardIcon(const char* name) {
  static std::mutex mutex;
  static std::map<std::string, std::unique_ptr<Icon>> icons;
  std::lock_guard<std::mutex> lock(mutex);
  std::string key = ResourceNameString(name);
  // operator[] makes an empty slot on the first request for a name, so each standard name gets
  // exactly one Icon, with the default IconResource (32 x 32, no pixels).
  auto& slot = icons[key];
  if (!slot) slot = std::make_unique<Icon>(Icon{key, IconResource{}});
  return slot.get();
}

}  // namespace

std::string ResourceNameString(const char* name) {
  if (!name) return "";
  // An integer id travels as a small pointer value, so id 5 becomes the key "#5", the form used
  // for integer names in resource maps.
  if (IS_INTRESOURCE(name)) return "#" + std::to_string(reinterpret_cast<std::uintptr_t>(name));
  return name;
}

HMODULE RegisterModule(const char* name) {
  ModuleTable& table = Modules();
  std::lock_guard<std::mutex> lock(table.mutex);
  return ModuleLocked(table, name ? name : "", true);
}

HMODULE GetModuleHandle(const char* name) {
  ModuleTable& table = Modules();
  std::lock_guard<std::mutex> lock(table.mutex);
  // Only the null name may create: GetModuleHandle(nullptr) makes the program's module, while an
  // unregistered name gives null.
  return ModuleLocked(table, name ? name : "", name == nullptr);
}

void SetModuleResources(HMODULE module, const ModuleResources* resources) {
  if (!module) return;
  ModuleTable& table = Modules();
  std::lock_guard<std::mutex> lock(table.mutex);
  // Written under the table mutex so that GetModuleResources on another thread reads the pointer
  // under the same lock.
  module->resources = resources;
}

const ModuleResources* GetModuleResources(HMODULE module) {
  if (!module) return nullptr;
  ModuleTable& table = Modules();
  std::lock_guard<std::mutex> lock(table.mutex);
  return module->resources;
}

std::string ModuleName(HMODULE module) { return module ? module->name : ""; }

int LoadString(HINSTANCE instance, UINT id, char* buffer, int size) {
  if (!buffer || size <= 0) return 0;
  buffer[0] = '\0';
  const ModuleResources* resources = GetModuleResources(instance);
  if (!resources) return 0;
  auto it = resources->strings.find(id);
  if (it == resources->strings.end()) return 0;
  // Truncates to size - 1 characters: with size 4 the string "Hello" becomes "Hel" and 3 is
  // returned.
  std::size_t n = std::min<std::size_t>(it->second.size(), static_cast<std::size_t>(size - 1));
  std::memcpy(buffer, it->second.data(), n);
  buffer[n] = '\0';
  return static_cast<int>(n);
}

HICON LoadIcon(HINSTANCE instance, const char* name) {
  if (!instance) return StandardIcon(name);
  const ModuleResources* resources = GetModuleResources(instance);
  if (!resources) return nullptr;
  auto it = resources->icons.find(ResourceNameString(name));
  if (it == resources->icons.end()) return nullptr;
  // One icon object per module and name, kept for the process.
  static std::mutex mutex;
  static std::map<std::pair<HMODULE, std::string>, std::unique_ptr<Icon>> loaded;
  std::lock_guard<std::mutex> lock(mutex);
  // Keyed by module and the resource map's own key, so the same name in two modules gives two
  // icons, while repeated loads from one module return one object.
  auto& slot = loaded[{instance, it->first}];
  if (!slot) slot = std::make_unique<Icon>(Icon{it->first, it->second});
  return slot.get();
}

HCURSOR LoadCursor(HINSTANCE instance, const char* name) {
  // Only the standard cursors exist, so any module-specific request gives null.
  if (instance) return nullptr;
  static std::mutex mutex;
  static std::map<std::string, std::unique_ptr<Cursor>> cursors;
  std::lock_guard<std::mutex> lock(mutex);
  auto& slot = cursors[ResourceNameString(name)];
  if (!slot) slot = std::make_unique<Cursor>(Cursor{ResourceNameString(name)});
  return slot.get();
}

}  // namespace platform
