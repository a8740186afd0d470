/*
 * Exercises the profile functions on an INI file in a temporary Windows directory. The tests cover
 * reading integers and strings and listing keys and sections. They cover writing, replacing and
 * deleting keys and sections while other lines stay put. They also cover two processes writing at
 * once, refusal of files that are not regular, and several keys written as one replacement. The
 * fixture reads and writes ruk.ini directly through windir_, and the calls reach the same file by
 * the plain name ruk.ini.
 */
#include "platform/base/Profile.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "tests/support/TempWindowsDirectory.h"

using namespace platform;

namespace {

class Profile : public ::testing::Test {
 protected:
  void WriteFile(const std::string& content) { std::ofstream(windir_.File("ruk.ini")) << content; }
  std::string ReadFile() {
    std::ifstream in(windir_.File("ruk.ini"));
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
  }
  std::string Get(const char* section, const char* key, const char* def = "none") {
    char out[256];
    GetPrivateProfileString(section, key, def, out, sizeof out, "ruk.ini");
    return out;
  }

  zoltest::TempWindowsDirectory windir_;
};

}  // namespace

TEST_F(Profile, IntegerTakesTheLeadingNumber) {
  WriteFile(
      "[Video]\n"
      "Neg=  -12abc\n"
      "Plus=+7\n"
      "Word=x\n"
      "Empty=\n"
      "  Spaced  =  33  \n"
      "Big=4294967295\n"
      "Quoted=\"15\"\n");
  struct Case {
    const char* section;
    const char* key;
    int def;
    UINT expected;
  };
  // Neg skips leading spaces and stops at the letter, giving -12, which comes back as a UINT. Word
  // and Empty are present, so they give 0, not the default. The quotes around 15 are dropped.
  // Section and key names match without regard to case.
  const Case cases[] = {
      {"Video", "Neg", 5, static_cast<UINT>(-12)},
      {"Video", "Plus", 5, 7},
      {"Video", "Word", 5, 0},
      {"Video", "Empty", 5, 0},
      {"Video", "Spaced", 5, 33},
      {"Video", "Big", 5, 4294967295u},
      {"Video", "Quoted", 5, 15},
      {"video", "NEG", 5, static_cast<UINT>(-12)},
      {"Video", "Missing", 5, 5},
      {"Nowhere", "Neg", -3, static_cast<UINT>(-3)},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(GetPrivateProfileInt(c.section, c.key, c.def, "ruk.ini"), c.expected)
        << c.section << "/" << c.key;
  }
  // A file that does not exist also yields the default.
  EXPECT_EQ(GetPrivateProfileInt("Video", "Neg", 9, "absent.ini"), 9u);
}

TEST_F(Profile, StringsAreTrimmedTruncatedAndDefaulted) {
  WriteFile("[VBI]\r\nName =  long value  \r\n");
  EXPECT_EQ(Get("vbi", "name"), "long value");
  // The default is trimmed as well: its trailing spaces go.
  EXPECT_EQ(Get("VBI", "Other", "fallback  "), "fallback");

  char out[6];
  std::memset(out, '#', sizeof out);
  // Size 5 holds four characters and a terminator. The return counts the four, and out[5] keeps
  // its # because nothing past the size is written.
  EXPECT_EQ(GetPrivateProfileString("VBI", "Name", "", out, 5, "ruk.ini"), 4u);
  EXPECT_STREQ(out, "long");
  EXPECT_EQ(out[5], '#');
}

TEST_F(Profile, NullKeyListsKeysAndNullSectionListsSections) {
  WriteFile("[A]\none=1\n; note\ntwo=2\n[B]\nthree=3\n");
  char out[64];
  DWORD count = GetPrivateProfileString("a", nullptr, "", out, sizeof out, "ruk.ini");
  // Keys come NUL-separated, and the ; note comment is skipped. The count of 8 leaves out the
  // final extra terminator, which sits at out[count].
  EXPECT_EQ(std::string(out, count), std::string("one\0two\0", 8));
  EXPECT_EQ(out[count], '\0');

  count = GetPrivateProfileString(nullptr, nullptr, "", out, sizeof out, "ruk.ini");
  // Section names use the same form: A, B, then the closing terminator past the count of 4.
  EXPECT_EQ(std::string(out, count + 1), std::string("A\0B\0\0", 5));

  // Too small: the list is cut and still ends in two terminators.
  count = GetPrivateProfileString("A", nullptr, "", out, 7, "ruk.ini");
  // With 7 bytes, two is cut to t so that one, t and both terminators fit. The count of 5 excludes
  // the last terminator.
  EXPECT_EQ(count, 5u);
  EXPECT_EQ(std::string(out, 7), std::string("one\0t\0\0", 7));
}

TEST_F(Profile, WritesKeepTheRestOfTheFile) {
  WriteFile(
      "; settings of the capture core\n"
      "[Video]\n"
      "DoubleBufferEnable=1\n"
      "\n"
      "; queue length\n"
      "QueueSize=4\n"
      "[VBI]\n"
      "Lines=12\n");
  // queuesize replaces QueueSize in place, and the file's spelling of the key is kept. Added goes
  // at the end of Video, before the next header. View3D is new and is appended after a blank line.
  // Comments and blank lines stay where they were.
  EXPECT_TRUE(WritePrivateProfileString("video", "queuesize", "8", "ruk.ini"));
  EXPECT_TRUE(WritePrivateProfileString("Video", "Added", "yes", "ruk.ini"));
  EXPECT_TRUE(WritePrivateProfileString("View3D", "Enable", "1", "ruk.ini"));
  EXPECT_EQ(ReadFile(),
            "; settings of the capture core\n"
            "[Video]\n"
            "DoubleBufferEnable=1\n"
            "\n"
            "; queue length\n"
            "QueueSize=8\n"
            "Added=yes\n"
            "[VBI]\n"
            "Lines=12\n"
            "\n"
            "[View3D]\n"
            "Enable=1\n");
}

TEST_F(Profile, NullValueDeletesKeyAndNullKeyDeletesSection) {
  WriteFile("[A]\nx=1\ny=2\n[B]\nz=3\n; kept\n[C]\nw=4\n");
  EXPECT_TRUE(WritePrivateProfileString("A", "X", nullptr, "ruk.ini"));
  // Deleting section B also removes the comment that sat inside it. Deleting an absent key still
  // succeeds.
  EXPECT_TRUE(WritePrivateProfileString("b", nullptr, nullptr, "ruk.ini"));
  EXPECT_TRUE(WritePrivateProfileString("A", "absent", nullptr, "ruk.ini"));
  EXPECT_EQ(ReadFile(), "[A]\ny=2\n[C]\nw=4\n");
  EXPECT_EQ(Get("B", "z"), "none");
}

TEST_F(Profile, WriteCreatesTheFileAndRefusesLineBreaks) {
  EXPECT_TRUE(WritePrivateProfileString("VBI", "Fields", "100", "ruk.ini"));
  EXPECT_EQ(ReadFile(), "[VBI]\nFields=100\n");
  EXPECT_EQ(GetPrivateProfileInt("VBI", "Fields", 0, "ruk.ini"), 100u);
  // A value with a line break is refused, and the stored 100 stays.
  EXPECT_FALSE(WritePrivateProfileString("VBI", "Fields", "1\n[Evil]", "ruk.ini"));
  EXPECT_EQ(GetPrivateProfileInt("VBI", "Fields", 0, "ruk.ini"), 100u);

  const std::string elsewhere = windir_.File("other.ini");
  EXPECT_TRUE(WritePrivateProfileString("S", "K", "V", elsewhere.c_str()));
  // V is not a number, so 0 rather than 7 shows the key exists, by full path and by plain name
  // alike.
  EXPECT_EQ(GetPrivateProfileInt("S", "K", 7, elsewhere.c_str()), 0u);
  EXPECT_EQ(GetPrivateProfileInt("S", "K", 7, "other.ini"), 0u);  // same file by plain name
}

// Two processes write distinct keys of one section at the same time; the
// lock beside the file keeps every write.
TEST_F(Profile, ConcurrentWritersInTwoProcessesLoseNothing) {
  constexpr int kKeys = 40;
  pid_t children[2];
  for (int child = 0; child < 2; ++child) {
    children[child] = fork();
    ASSERT_GE(children[child], 0);
    // Each child writes its own forty keys and reports through its exit status. _exit ends the
    // child without running exit handlers or static destructors.
    if (children[child] == 0) {
      bool ok = true;
      for (int i = 0; i < kKeys; ++i) {
        const std::string key = "P" + std::to_string(child) + "_" + std::to_string(i);
        ok = WritePrivateProfileString("Shared", key.c_str(), std::to_string(i).c_str(), "ruk.ini") && ok;
      }
      _exit(ok ? 0 : 1);
    }
  }
  for (pid_t child : children) {
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  }
  // All 80 keys of both children must be present afterwards.
  for (int child = 0; child < 2; ++child) {
    for (int i = 0; i < kKeys; ++i) {
      const std::string key = "P" + std::to_string(child) + "_" + std::to_string(i);
      EXPECT_EQ(GetPrivateProfileInt("Shared", key.c_str(), -1, "ruk.ini"), UINT(i)) << key;
    }
  }
}

// A settings file that is not a regular file (or too large for one) is never
// waited on or read: the default comes back at once, the file is named once
// on standard error, and a write to it is refused.
TEST_F(Profile, OnlyRegularFilesAreRead) {
  const std::string path = windir_.File("ruk.ini");
  // A FIFO with no writer would block a plain open for reading, and /dev/zero never ends. 17 << 20
  // is 17 MiB, past the limit, and truncate extends the file to that size.
  const struct {
    const char* what;
    std::function<void()> make;
    const char* said;
  } cases[] = {
      {"FIFO without a writer", [&] { ASSERT_EQ(::mkfifo(path.c_str(), 0644), 0); }, "is a FIFO"},
      {"directory", [&] { ASSERT_EQ(::mkdir(path.c_str(), 0755), 0); }, "is a directory"},
      {"link to an endless device", [&] { ASSERT_EQ(::symlink("/dev/zero", path.c_str()), 0); }, "is a device"},
      {"over 16 MiB", [&] { std::ofstream(path) << "[VBI]\nQueueSize=5\n"; ::truncate(path.c_str(), 17 << 20); },
       "larger than 16 MiB"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // The previous case's FIFO, directory or link has to go first.
    std::filesystem::remove_all(path);
    c.make();
    testing::internal::CaptureStderr();
    EXPECT_EQ(GetPrivateProfileInt("VBI", "QueueSize", 7, "ruk.ini"), 7u);
    EXPECT_EQ(Get("VBI", "QueueSize"), "none");
    const std::string said = testing::internal::GetCapturedStderr();
    EXPECT_EQ(said.rfind(path + ": ", 0), 0u) << said;
    EXPECT_NE(said.find(c.said), std::string::npos) << said;
    // Two reads inside one capture must produce a single line naming the file.
    EXPECT_EQ(std::count(said.begin(), said.end(), '\n'), 1) << "said once: " << said;
    EXPECT_FALSE(WritePrivateProfileString("VBI", "QueueSize", "9", "ruk.ini"));
  }
  std::filesystem::remove_all(path);
}

// Several keys go in one replacement: a writer killed at any moment leaves
// the old set or the new one, never a mix, and no temporary file.
TEST_F(Profile, KeysWrittenTogetherAreNeverSeenHalfWritten) {
  const char* names[] = {"A", "B", "C", "D", "E", "F", "G", "H", "I", "J"};
  auto keysOf = [&](int value) {
    std::vector<std::pair<std::string, std::string>> keys;
    for (const char* name : names) keys.emplace_back(name, std::to_string(value));
    return keys;
  };
  ASSERT_TRUE(WritePrivateProfileKeys("VBI", keysOf(0), "ruk.ini"));
  for (int round = 0; round < 5; ++round) {
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      // The child writes ever larger values until it is killed. The kill times step from 20 ms to
      // 48 ms by 7 ms.
      for (int value = 1;; ++value) WritePrivateProfileKeys("VBI", keysOf(value), "ruk.ini");
    }
    usleep(20000 + round * 7000);
    kill(child, SIGKILL);
    waitpid(child, nullptr, 0);
    const UINT first = GetPrivateProfileInt("VBI", "A", -1, "ruk.ini");
    // Every key must hold the same value as A, whichever set the kill left.
    for (const char* name : names) EXPECT_EQ(GetPrivateProfileInt("VBI", name, -1, "ruk.ini"), first) << name;
    for (const auto& entry : std::filesystem::directory_iterator(windir_.Path())) {
      const std::string name = entry.path().filename().string();
      // Besides the file itself, only its .lock and .new names may remain.
      EXPECT_TRUE(name == "ruk.ini" || name == "ruk.ini.lock" || name == "ruk.ini.new") << name;
    }
  }
  // Multi-key writes refuse a line break in a value, as single writes do.
  EXPECT_FALSE(WritePrivateProfileKeys("VBI", {{"A", "1\n[Evil]"}}, "ruk.ini"));
}
