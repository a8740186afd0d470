// A module for the loader's tests. Its entry point appends what it was told
// to $ZOL_TEST_MODULE_LOG (the process outlives the module) and refuses to
// attach while $ZOL_TEST_MODULE_REFUSE is set. On attach it registers a
// string table under the instance it was given.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "platform/ui/Resources.h"

namespace {

const platform::ModuleResources resources = [] {
  platform::ModuleResources r;
  r.strings[1] = "from the test module";
  return r;
}();

void Log(const char* what, void* instance) {
  const char* previous = std::getenv("ZOL_TEST_MODULE_LOG");
  char entry[64];
  std::snprintf(entry, sizeof entry, "%s %p;", what, instance);
  ::setenv("ZOL_TEST_MODULE_LOG", (std::string(previous ? previous : "") + entry).c_str(), 1);
}

}  // namespace

extern "C" __attribute__((visibility("default"))) int DllMain(void* instance,
                                                              std::uint32_t reason, void*) {
  Log(reason == 1 ? "attach" : "detach", instance);
  if (reason == 1 && std::getenv("ZOL_TEST_MODULE_REFUSE") != nullptr) return 0;
  if (reason == 1)
    platform::SetModuleResources(static_cast<platform::HMODULE>(instance), &resources);
  return 1;
}

extern "C" __attribute__((visibility("default"))) int ModuleAnswer() { return 42; }
