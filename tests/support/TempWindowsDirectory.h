#pragma once
// A fresh Windows directory for one test: while the object lives ZOL_WINDIR
// names a new empty temporary directory; afterwards the previous value is
// restored and the directory removed. Create one per test case (in the
// fixture or at the top of the test), before the first platform call that
// reads settings.

#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>

namespace zoltest {

class TempWindowsDirectory {
 public:
  TempWindowsDirectory() {
    const char* previous = std::getenv("ZOL_WINDIR");
    hadPrevious_ = previous != nullptr;
    if (hadPrevious_) previous_ = previous;
    std::error_code error;
    std::string pattern =
        (std::filesystem::temp_directory_path(error) / "zolwindir-XXXXXX").string();
    if (error) pattern = "/tmp/zolwindir-XXXXXX";
    if (::mkdtemp(pattern.data()) != nullptr) path_ = pattern;
    ::setenv("ZOL_WINDIR", path_.c_str(), 1);
  }

  ~TempWindowsDirectory() {
    if (hadPrevious_) {
      ::setenv("ZOL_WINDIR", previous_.c_str(), 1);
    } else {
      ::unsetenv("ZOL_WINDIR");
    }
    std::error_code ignored;
    if (!path_.empty()) std::filesystem::remove_all(path_, ignored);
  }

  TempWindowsDirectory(const TempWindowsDirectory&) = delete;
  TempWindowsDirectory& operator=(const TempWindowsDirectory&) = delete;

  // Empty when no directory could be made.
  const std::string& Path() const { return path_; }
  std::string File(const std::string& name) const { return path_ + "/" + name; }

 private:
  std::string path_;
  std::string previous_;
  bool hadPrevious_ = false;
};

}  // namespace zoltest
