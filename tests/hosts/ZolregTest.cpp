// zolreg run as the real program: what it writes is what the registry API
// reads, its prompts, and one clear error for bad input or a damaged
// registry.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "platform/base/Registry.h"
#include "tests/support/ProgramRun.h"
#include "tests/support/TempWindowsDirectory.h"

using namespace platform;

namespace {

using Result = zoltest::ProgramResult;

// Each test gets a fresh temporary Windows directory, so every registry change starts from an
// empty registry.
class Zolreg : public ::testing::Test {
 protected:
  // Runs zolreg with the arguments, feeding input to its standard input.
  Result Run(const std::vector<std::string>& arguments, const std::string& input = "") {
    // No environment prefix is given; zolreg's standard error goes through stderr.txt in that
    // directory, and input becomes its standard input.
    return zoltest::RunProgram("", ZOLREG_PATH, arguments, windir_.File("stderr.txt"), input);
  }

  zoltest::TempWindowsDirectory windir_;
};

}  // namespace

TEST_F(Zolreg, AddQueryDeleteRoundTrip) {
  const std::string key = "HKCU\\Software\\Ruk Solvenar\\ZOL TV S3";
  // "-4" is stored as a 32-bit two's complement value, which query prints as 0xfffffffc and the
  // API reads as 4294967292.
  EXPECT_EQ(Run({"add", key, "/v", "TVStandard", "/t", "REG_DWORD", "/d", "-4", "/f"}).status, 0);
  EXPECT_EQ(Run({"add", key, "/v", "Name", "/t", "REG_SZ", "/d", "PAL B/G"}).status, 0);
  // Mixed-case hex is accepted; query prints the bytes in upper case as 00FF1A.
  EXPECT_EQ(Run({"add", key, "/v", "Blob", "/t", "REG_BINARY", "/d", "00ff1A"}).status, 0);
  // /ve sets the key's unnamed value, which query lists as (Default).
  EXPECT_EQ(Run({"add", key, "/ve", "/d", "default"}).status, 0);
  // A subkey with no values still appears in the parent's query, after a blank line.
  EXPECT_EQ(Run({"add", key + "\\Window"}).status, 0);

  // The long root name HKEY_CURRENT_USER reaches the same key as HKCU, and values are listed in
  // the order they were written.
  const Result query = Run({"query", "HKEY_CURRENT_USER\\Software\\Ruk Solvenar\\ZOL TV S3"});
  EXPECT_EQ(query.status, 0);
  EXPECT_EQ(query.out,
            "\n"
            "HKEY_CURRENT_USER\\Software\\Ruk Solvenar\\ZOL TV S3\n"
            "    TVStandard    REG_DWORD    0xfffffffc\n"
            "    Name    REG_SZ    PAL B/G\n"
            "    Blob    REG_BINARY    00FF1A\n"
            "    (Default)    REG_SZ    default\n"
            "\n"
            "HKEY_CURRENT_USER\\Software\\Ruk Solvenar\\ZOL TV S3\\Window\n");

  // What the tool wrote is what the API reads.
  HKEY opened = nullptr;
  // The API takes the path below the root, without the root's name.
  ASSERT_EQ(RegOpenKeyEx(HKEY_CURRENT_USER, "Software\\Ruk Solvenar\\ZOL TV S3", 0, KEY_READ, &opened),
            ERROR_SUCCESS);
  DWORD value = 0;
  // size goes in as the buffer's capacity and comes back as the number of bytes written.
  DWORD size = sizeof value;
  DWORD type = 0;
  EXPECT_EQ(RegQueryValueEx(opened, "TVStandard", nullptr, &type, reinterpret_cast<BYTE*>(&value), &size),
            ERROR_SUCCESS);
  EXPECT_EQ(type, REG_DWORD);
  EXPECT_EQ(value, 0xFFFFFFFCu);
  RegCloseKey(opened);

  // Value names match without regard to case; the output keeps the spelling that was stored.
  EXPECT_EQ(Run({"query", key, "/v", "tvstandard"}).out,
            "\nHKEY_CURRENT_USER\\Software\\Ruk Solvenar\\ZOL TV S3\n    TVStandard    REG_DWORD    0xfffffffc\n\n");
  EXPECT_EQ(Run({"delete", key, "/v", "TVStandard", "/f"}).status, 0);
  const Result gone = Run({"query", key, "/v", "TVStandard"});
  // A missing value gives status 1 and a message on standard error that begins with "ERROR: ".
  EXPECT_EQ(gone.status, 1);
  EXPECT_EQ(gone.err.rfind("ERROR: ", 0), 0u) << gone.err;

  EXPECT_EQ(Run({"delete", "HKCU\\Software\\Ruk Solvenar", "/f"}).status, 0);  // with its subkeys
  // The whole subtree is gone, so even the parent key can no longer be opened.
  EXPECT_EQ(RegOpenKeyEx(HKEY_CURRENT_USER, "Software\\Ruk Solvenar", 0, KEY_READ, &opened), ERROR_FILE_NOT_FOUND);
}

// Without /f a change that exists already is asked for; anything but yes
// (no, or no answer at all: no terminal, end of input) cancels it, writes
// nothing and fails, so a script that goes on can tell.
TEST_F(Zolreg, ChangesAskWithoutForceAndACancelFails) {
  const std::string key = "HKLM\\SOFTWARE\\Zeveduvud\\BF";
  struct Case {
    std::vector<std::string> arguments;
    const char* question;
    const char* answer;
    int status;
    const char* valueAfter;  // BilinearFilter as query shows it; "" for gone
  };
  // Only yes or y, in any case, goes ahead. "No", "n" and an empty input (end of input) each
  // cancel. "0x0" shows that hex input is taken for a DWORD.
  const Case cases[] = {
      {{"add", key, "/v", "BilinearFilter", "/t", "REG_DWORD", "/d", "0"}, "Value BilinearFilter exists, overwrite(Yes/No)?",
       "No\n", 1, "0x1\n"},
      {{"add", key, "/v", "BilinearFilter", "/t", "REG_DWORD", "/d", "0"}, "overwrite(Yes/No)?", "", 1, "0x1\n"},
      {{"add", key, "/v", "BilinearFilter", "/t", "REG_DWORD", "/d", "0x0"}, "overwrite(Yes/No)?", "yes\n", 0,
       "0x0\n"},
      {{"delete", key, "/v", "BilinearFilter"}, "Delete the registry value BilinearFilter (Yes/No)?", "n\n", 1,
       "0x1\n"},
      {{"delete", key, "/v", "BilinearFilter"}, "(Yes/No)?", "", 1, "0x1\n"},
      {{"delete", key, "/v", "BilinearFilter"}, "(Yes/No)?", "y\n", 0, ""},
      {{"delete", key}, "Permanently delete the registry key HKEY_LOCAL_MACHINE\\SOFTWARE\\Zeveduvud\\BF (Yes/No)?",
       "", 1, "0x1\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.arguments[0] + " answered '" + c.answer + "'");
    // Every case starts from BilinearFilter = 1, forced with /f, so each answer is judged against
    // the same value.
    ASSERT_EQ(Run({"add", key, "/v", "BilinearFilter", "/t", "REG_DWORD", "/d", "1", "/f"}).status, 0);
    const Result result = Run(c.arguments, c.answer);
    EXPECT_EQ(result.status, c.status);
    EXPECT_NE(result.out.find(c.question), std::string::npos) << result.out;
    // "cancelled" is printed exactly in the cases that fail.
    EXPECT_EQ(result.out.find("cancelled") != std::string::npos, c.status == 1) << result.out;
    const Result query = Run({"query", key, "/v", "BilinearFilter"});
    // An empty valueAfter means the value must be gone, so its query must fail.
    if (*c.valueAfter) EXPECT_NE(query.out.find(c.valueAfter), std::string::npos) << query.out;
    else EXPECT_EQ(query.status, 1);
  }
}

TEST_F(Zolreg, BadInputFailsWithAMessage) {
  // The key exists, so only the command line can make the switch rows fail.
  ASSERT_EQ(Run({"add", "HKCU\\X", "/f"}).status, 0);
  // In order, these rows give: a root other than HKCU/HKLM, a non-numeric DWORD, 2^32 (one past
  // the DWORD range), odd-length hex, an unsupported type, /v together with /ve, a joined "/v=A",
  // /f on query, a stray "--", a missing key, deleting a root itself, an unknown command, and no
  // arguments.
  const std::vector<std::vector<std::string>> cases = {
      {"query", "HKCR\\Software"},
      {"add", "HKCU\\X", "/v", "A", "/t", "REG_DWORD", "/d", "12z"},
      {"add", "HKCU\\X", "/v", "A", "/t", "REG_DWORD", "/d", "4294967296"},
      {"add", "HKCU\\X", "/v", "A", "/t", "REG_BINARY", "/d", "abc"},
      {"add", "HKCU\\X", "/v", "A", "/t", "REG_QWORD", "/d", "1"},
      {"add", "HKCU\\X", "/bogus"},
      {"add", "HKCU\\X", "/v", "A", "/ve"},
      {"query", "HKCU\\X", "/v=A"},
      {"query", "HKCU\\X", "/f"},
      {"delete", "HKCU\\X", "--"},
      {"query", "HKCU\\Missing"},
      {"delete", "HKCU", "/f"},
      {"rename", "HKCU\\X"},
      {},
  };
  for (const auto& arguments : cases) {
    const Result result = Run(arguments);
    // The trace names the command, or nothing for the empty argument list.
    EXPECT_EQ(result.status, 1) << (arguments.empty() ? "" : arguments[0]);
    EXPECT_NE(result.err.find("ERROR: "), std::string::npos) << result.err;
  }
  // Switches in any case, and with "-" for "/".
  EXPECT_EQ(Run({"add", "HKCU\\X", "-V", "A", "/D", "x", "-F"}).status, 0);
  // Key X has no default value, so /VE reports that it is unable to find one.
  EXPECT_NE(Run({"query", "HKCU\\X", "/VE"}).err.find("unable to find"), std::string::npos);
  EXPECT_NE(Run({"QUERY", "HKCU\\X", "/V", "a"}).out.find("    A    REG_SZ    x\n"), std::string::npos);
  // Both help spellings succeed and print the usage text.
  for (const char* help : {"--help", "/?"}) {
    const Result result = Run({help});
    EXPECT_EQ(result.status, 0);
    EXPECT_NE(result.out.find("zolreg query KEY"), std::string::npos);
  }
  const Result version = Run({"--version"});
  EXPECT_EQ(version.status, 0);
  EXPECT_EQ(version.out.rfind("zolreg (ZolTV) ", 0), 0u) << version.out;
}

// A registry.db that is no database names its problem; it is not reported
// as a missing key.
TEST_F(Zolreg, DatabaseProblemsAreNamed) {
  // A first write creates registry.db, so each case below spoils a file that was once valid.
  ASSERT_EQ(Run({"add", "HKCU\\Software\\T", "/v", "A", "/d", "x", "/f"}).status, 0);
  const std::string path = windir_.File("registry.db");
  const struct {
    const char* what;
    std::function<void()> spoil;
    const char* said;
  } cases[] = {
      {"junk", [&] { std::ofstream(path, std::ios::trunc) << std::string(8192, 'j'); },
       "registry.db: file is not a database"},
      {"a directory", [&] { std::filesystem::create_directory(path); }, "registry.db: is a directory"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // The -wal and -shm files beside it are removed as well, leaving only the spoiled path for
    // zolreg to open.
    std::filesystem::remove_all(path);
    std::filesystem::remove_all(path + "-wal");
    std::filesystem::remove_all(path + "-shm");
    c.spoil();
    // A read and a write must each name the same problem.
    for (const std::vector<std::string>& arguments :
         {std::vector<std::string>{"query", "HKCU\\Software\\T"},
          std::vector<std::string>{"add", "HKCU\\Software\\T", "/v", "B", "/d", "y", "/f"}}) {
      const Result result = Run(arguments);
      EXPECT_EQ(result.status, 1) << arguments[0];
      EXPECT_NE(result.err.find(c.said), std::string::npos) << arguments[0] << ": " << result.err;
    }
  }
}

// A tree as deep as a registry allows is made and deleted whole.
TEST_F(Zolreg, DeepestTreeIsDeletedWhole) {
  std::string key = "HKCU\\Deep";
  // "Deep" is level 1 and each of the 511 added "\\K" parts adds a level, giving 512 levels in
  // all.
  for (int depth = 2; depth <= 512; ++depth) key += "\\K";
  ASSERT_EQ(Run({"add", key, "/v", "A", "/d", "x", "/f"}).status, 0);
  // One more level (513) is refused.
  EXPECT_EQ(Run({"add", key + "\\Below", "/f"}).status, 1) << "513 deep";
  // Deleting from the top removes all 512 levels.
  EXPECT_EQ(Run({"delete", "HKCU\\Deep", "/f"}).status, 0);
  EXPECT_EQ(Run({"query", "HKCU\\Deep"}).status, 1);
}
