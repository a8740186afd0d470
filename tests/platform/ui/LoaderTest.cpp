// LoadLibrary, GetProcAddress and FreeLibrary with the module's entry point:
// attach on the first load, detach on the last free, a refused attach fails
// the load and leaves nothing loaded, the module handle is the instance the
// module registers its resources under.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "platform/ui/Module.h"
#include "platform/ui/Resources.h"

using namespace platform;

namespace {

class LoaderTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ::unsetenv("ZOL_TEST_MODULE_LOG");
    ::unsetenv("ZOL_TEST_MODULE_REFUSE");
  }
  void TearDown() override { ::unsetenv("ZOL_TEST_MODULE_REFUSE"); }

  static std::string Log() {
    const char* log = std::getenv("ZOL_TEST_MODULE_LOG");
    return log ? log : "";
  }
  static std::string Entry(const char* what, HMODULE module) {
    char entry[64];
    std::snprintf(entry, sizeof entry, "%s %p;", what, static_cast<void*>(module));
    return entry;
  }
  static bool StillLoaded() {
    void* handle = ::dlopen(ZOL_TEST_MODULE, RTLD_NOW | RTLD_NOLOAD);
    if (handle != nullptr) ::dlclose(handle);
    return handle != nullptr;
  }
};

TEST_F(LoaderTest, FirstLoadAttachesLastFreeDetaches) {
  HMODULE module = LoadLibrary(ZOL_TEST_MODULE);
  ASSERT_NE(module, nullptr) << LoadLibraryErrorText();
  EXPECT_EQ(Log(), Entry("attach", module));

  // The instance DllMain got is the handle its resources are found under.
  char text[64] = {};
  EXPECT_EQ(LoadString(module, 1, text, sizeof text), 20);
  EXPECT_STREQ(text, "from the test module");

  auto answer = reinterpret_cast<int (*)()>(GetProcAddress(module, "ModuleAnswer"));
  ASSERT_NE(answer, nullptr);
  EXPECT_EQ(answer(), 42);
  EXPECT_EQ(GetProcAddress(module, "NoSuchExport"), nullptr);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_PROC_NOT_FOUND));

  // A second load of the same file is the same module, without a new attach.
  EXPECT_EQ(LoadLibrary(ZOL_TEST_MODULE), module);
  EXPECT_EQ(Log(), Entry("attach", module));
  EXPECT_TRUE(FreeLibrary(module));
  EXPECT_EQ(Log(), Entry("attach", module));
  EXPECT_TRUE(StillLoaded());

  EXPECT_TRUE(FreeLibrary(module));
  EXPECT_EQ(Log(), Entry("attach", module) + Entry("detach", module));
  EXPECT_FALSE(StillLoaded());
  EXPECT_EQ(GetModuleResources(module), nullptr);  // they went with the library
  EXPECT_EQ(GetProcAddress(module, "ModuleAnswer"), nullptr);
  EXPECT_FALSE(FreeLibrary(module));
}

TEST_F(LoaderTest, RefusedAttachFailsTheLoadAndUnloads) {
  ::setenv("ZOL_TEST_MODULE_REFUSE", "1", 1);
  SetLastError(0);
  EXPECT_EQ(LoadLibrary(ZOL_TEST_MODULE), nullptr);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_DLL_INIT_FAILED));
  EXPECT_NE(LoadLibraryErrorText().find("DllMain"), std::string::npos);
  EXPECT_FALSE(StillLoaded());
  // The refused attach was followed by the detach, to the same instance.
  const std::string log = Log();
  const std::string attach = log.substr(0, log.find(';') + 1);
  EXPECT_EQ(log, attach + "detach" + attach.substr(6));

  // Agreeing later loads it as new.
  ::unsetenv("ZOL_TEST_MODULE_REFUSE");
  HMODULE module = LoadLibrary(ZOL_TEST_MODULE);
  ASSERT_NE(module, nullptr);
  EXPECT_TRUE(FreeLibrary(module));
}

TEST_F(LoaderTest, MissingOrUnloadableFilesFail) {
  for (const char* path : {"/nonexistent/libnothing.so", "", "/etc/hostname"}) {
    SCOPED_TRACE(path);
    SetLastError(0);
    EXPECT_EQ(LoadLibrary(path), nullptr);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_MOD_NOT_FOUND));
    EXPECT_FALSE(LoadLibraryErrorText().empty());
  }
  EXPECT_EQ(LoadLibrary(nullptr), nullptr);
}

}  // namespace
