/*
 * Exercises the registry calls of platform/base/Registry.h against a registry.db file kept in a
 * temporary Windows directory that the fixture creates for each test. The fixture records every
 * key handle it creates. Its destructor closes those handles and clears any forced call failures.
 * Tests write keys and values, then read them back through queries, enumeration and key info. They
 * check Win32 result codes, case-insensitive names, name and depth limits, and the database file
 * itself, with forked processes used for concurrent writers and read-only access.
 */
#include "platform/base/Registry.h"

#include <gtest/gtest.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "platform/base/Faults.h"
#include "tests/support/TempWindowsDirectory.h"

using namespace platform;

namespace {

// The key path most tests use; the fixture's fresh Windows directory means each test creates it
// again.
constexpr const char* kViewerKey = "Software\\Ruk Solvenar\\ZOL TV S3";

class Registry : public ::testing::Test {
 protected:
  // The body runs before the members are destroyed, so every handle is closed while windir_ and
  // its registry.db still exist. Clearing the call failures keeps a switch set by one test from
  // reaching the next.
  ~Registry() override {
    for (HKEY key : opened_) RegCloseKey(key);
    ClearCallFailures();
  }
  // EXPECT rather than ASSERT lets a failed create be reported with its path while the test goes
  // on. The handle returned is pushed onto opened_ either way.
  HKEY Create(HKEY root, const char* path, DWORD* disposition = nullptr, const char* keyClass = nullptr) {
    HKEY key = nullptr;
    EXPECT_EQ(RegCreateKeyEx(root, path, 0, keyClass, REG_OPTION_NON_VOLATILE, KEY_ALL_ACCESS, nullptr,
                             &key, disposition),
              ERROR_SUCCESS)
        << path;
    opened_.push_back(key);
    return key;
  }
  // ASSERT_EQ inside a void helper returns from the helper only, not from the calling test.
  void Set(HKEY key, const char* name, DWORD type, const std::vector<BYTE>& bytes) {
    ASSERT_EQ(RegSetValueEx(key, name, 0, type, bytes.data(), static_cast<DWORD>(bytes.size())),
              ERROR_SUCCESS);
  }
  // Reads a value in two calls: the first, with a null buffer, only reports its size in bytes; the
  // second fills a buffer of exactly that size. The stored type comes back through type.
  std::vector<BYTE> Get(HKEY key, const char* name, DWORD* type) {
    DWORD size = 0;
    EXPECT_EQ(RegQueryValueEx(key, name, nullptr, type, nullptr, &size), ERROR_SUCCESS) << name;
    std::vector<BYTE> bytes(size);
    EXPECT_EQ(RegQueryValueEx(key, name, nullptr, type, bytes.data(), &size), ERROR_SUCCESS) << name;
    return bytes;
  }

  zoltest::TempWindowsDirectory windir_;
  std::vector<HKEY> opened_;
};

// Copies the four bytes of value in host order, the layout a REG_DWORD is compared against here;
// DwordBytes(-5) gives the bytes of 0xFFFFFFFB.
std::vector<BYTE> DwordBytes(DWORD value) {
  std::vector<BYTE> bytes(4);
  std::memcpy(bytes.data(), &value, 4);
  return bytes;
}

}  // namespace

TEST_F(Registry, ValuesKeepTheirTypeAndExactBytes) {
  HKEY key = Create(HKEY_CURRENT_USER, kViewerKey);
  struct Case {
    const char* name;
    DWORD type;
    std::vector<BYTE> bytes;
  };
  // Covers a one-byte string with no terminator, a terminated one, a negative DWORD, binary data
  // with embedded zeros, zero-length data, and the empty name (the key's default value). Each must
  // come back byte for byte, so strings gain no terminator.
  const Case cases[] = {
      {"OneByteString", REG_SZ, {'A'}},
      {"Terminated", REG_SZ, {'P', 'A', 'L', 0}},
      {"TVStandard", REG_DWORD, DwordBytes(static_cast<DWORD>(-5))},
      {"Blob", REG_BINARY, {0, 1, 0, 0xFF, 0}},
      {"Empty", REG_BINARY, {}},
      {"", REG_SZ, {'d', 'e', 'f'}},
  };
  // All values are written before any is read, so a later write that disturbed an earlier value
  // would show.
  for (const Case& c : cases) Set(key, c.name, c.type, c.bytes);
  for (const Case& c : cases) {
    DWORD type = REG_NONE;
    EXPECT_EQ(Get(key, c.name, &type), c.bytes) << c.name;
    EXPECT_EQ(type, c.type) << c.name;
  }
  DWORD type = REG_NONE;
  EXPECT_EQ(Get(key, nullptr, &type), (std::vector<BYTE>{'d', 'e', 'f'}));  // null names the default
  // Names match without regard to case: "tvstandard" finds TVStandard.
  EXPECT_EQ(Get(key, "tvstandard", &type), DwordBytes(static_cast<DWORD>(-5)));

  Set(key, "TVStandard", REG_SZ, {'2'});  // replaced, type and all
  EXPECT_EQ(Get(key, "TVSTANDARD", &type), (std::vector<BYTE>{'2'}));
  EXPECT_EQ(type, REG_SZ);  // a reader expecting REG_DWORD learns the stored type
}

TEST_F(Registry, QueryAnswersMissingAndTooSmall) {
  HKEY key = Create(HKEY_CURRENT_USER, kViewerKey);
  // Six bytes including the terminator.
  Set(key, "Name", REG_SZ, {'a', 'b', 'c', 'd', 'e', 0});
  BYTE buffer[8];
  std::memset(buffer, 0xEE, sizeof buffer);
  // Three bytes is too small for the six stored, so the call returns ERROR_MORE_DATA, sets size to
  // the 6 needed, and writes nothing into the 0xEE fill.
  DWORD size = 3;
  DWORD type = REG_NONE;
  EXPECT_EQ(RegQueryValueEx(key, "Name", nullptr, &type, buffer, &size), ERROR_MORE_DATA);
  EXPECT_EQ(size, 6u);
  for (BYTE b : buffer) EXPECT_EQ(b, 0xEE);  // untouched

  size = sizeof buffer;
  EXPECT_EQ(RegQueryValueEx(key, "Absent", nullptr, &type, buffer, &size), ERROR_FILE_NOT_FOUND);
  // A data buffer without a size pointer is refused with ERROR_INVALID_PARAMETER.
  EXPECT_EQ(RegQueryValueEx(key, "Name", nullptr, nullptr, buffer, nullptr), ERROR_INVALID_PARAMETER);
  EXPECT_EQ(RegDeleteValue(key, "Absent"), ERROR_FILE_NOT_FOUND);
  // Deletion matches the name without regard to case, after which the value is gone.
  EXPECT_EQ(RegDeleteValue(key, "NAME"), ERROR_SUCCESS);
  EXPECT_EQ(RegQueryValueEx(key, "Name", nullptr, &type, nullptr, &size), ERROR_FILE_NOT_FOUND);

  HKEY missing = nullptr;
  // A path never created is not found.
  EXPECT_EQ(RegOpenKeyEx(HKEY_CURRENT_USER, "Software\\Nobody", 0, KEY_READ, &missing), ERROR_FILE_NOT_FOUND);
  EXPECT_EQ(RegOpenKey(HKEY_LOCAL_MACHINE, kViewerKey, &missing), ERROR_FILE_NOT_FOUND);  // other root
}

TEST_F(Registry, KeysReportDispositionKeepClassAndCase) {
  DWORD disposition = 0;
  // The class is stored when the key is created; REG_CREATED_NEW_KEY reports that the key is new.
  Create(HKEY_LOCAL_MACHINE, "SOFTWARE\\Zeveduvud\\BF", &disposition, "BoardClass");
  EXPECT_EQ(disposition, REG_CREATED_NEW_KEY);
  // The same path in other letter case opens the existing key. The class "Other" is ignored, as
  // the query below shows.
  HKEY again = Create(HKEY_LOCAL_MACHINE, "software\\zeveduvud\\bf", &disposition, "Other");
  EXPECT_EQ(disposition, REG_OPENED_EXISTING_KEY);

  char keyClass[32];
  DWORD classSize = sizeof keyClass;
  EXPECT_EQ(RegQueryInfoKey(again, keyClass, &classSize, nullptr, nullptr, nullptr, nullptr, nullptr,
                            nullptr, nullptr, nullptr, nullptr),
            ERROR_SUCCESS);
  EXPECT_STREQ(keyClass, "BoardClass");
  // The size comes back as the class's length in characters without its terminator: "BoardClass"
  // has 10.
  EXPECT_EQ(classSize, 10u);

  HKEY parent = nullptr;
  // An upper-case path opens the parent; the handle is recorded so the destructor closes it.
  ASSERT_EQ(RegOpenKeyEx(HKEY_LOCAL_MACHINE, "SOFTWARE\\ZEVEDUVUD", 0, KEY_READ, &parent), ERROR_SUCCESS);
  opened_.push_back(parent);
  Create(parent, "TV");
  char name[8];
  DWORD nameSize = sizeof name;
  classSize = sizeof keyClass;
  // Index 0 is BF, created before TV; its class comes back with its name.
  EXPECT_EQ(RegEnumKeyEx(parent, 0, name, &nameSize, nullptr, keyClass, &classSize, nullptr), ERROR_SUCCESS);
  EXPECT_STREQ(name, "BF");  // the stored spelling, not the one opened with
  // Like the class size, nameSize is set to the characters written, not counting the terminator.
  EXPECT_EQ(nameSize, 2u);
  EXPECT_STREQ(keyClass, "BoardClass");
  nameSize = sizeof name;
  EXPECT_EQ(RegEnumKeyEx(parent, 1, name, &nameSize, nullptr, nullptr, nullptr, nullptr), ERROR_SUCCESS);
  EXPECT_STREQ(name, "TV");
  nameSize = sizeof name;
  // One past the last subkey ends the enumeration.
  EXPECT_EQ(RegEnumKeyEx(parent, 2, name, &nameSize, nullptr, nullptr, nullptr, nullptr), ERROR_NO_MORE_ITEMS);
  // Two characters leave no room for BF plus its terminator, hence ERROR_MORE_DATA.
  nameSize = 2;
  EXPECT_EQ(RegEnumKeyEx(parent, 0, name, &nameSize, nullptr, nullptr, nullptr, nullptr), ERROR_MORE_DATA);
}

TEST_F(Registry, EnumerationAndInfoCountWhatIsThere) {
  HKEY key = Create(HKEY_CURRENT_USER, kViewerKey);
  // Creates Sub and, below it, Deeper in one call; only Sub is a direct subkey of key.
  Create(key, "Sub\\Deeper");
  Set(key, "Second", REG_DWORD, DwordBytes(2));
  Set(key, "A", REG_BINARY, {1, 2, 3, 4, 5, 6, 7});
  DWORD subKeys = 0, maxSubKey = 0, values = 0, maxValueName = 0, maxValue = 0;
  EXPECT_EQ(RegQueryInfoKey(key, nullptr, nullptr, nullptr, &subKeys, &maxSubKey, nullptr, &values,
                            &maxValueName, &maxValue, nullptr, nullptr),
            ERROR_SUCCESS);
  // Counts reach one level down, so Deeper is not counted. maxSubKey 3 is the length of "Sub",
  // maxValueName 6 that of "Second", and maxValue 7 the byte count of "A".
  EXPECT_EQ(subKeys, 1u);
  EXPECT_EQ(maxSubKey, 3u);
  EXPECT_EQ(values, 2u);
  EXPECT_EQ(maxValueName, 6u);
  EXPECT_EQ(maxValue, 7u);

  char name[16];
  DWORD nameSize = sizeof name;
  DWORD type = 0;
  BYTE data[4];
  DWORD dataSize = sizeof data;
  EXPECT_EQ(RegEnumValue(key, 0, name, &nameSize, nullptr, &type, data, &dataSize), ERROR_SUCCESS);
  EXPECT_STREQ(name, "Second");  // first set, first listed
  EXPECT_EQ(dataSize, 4u);
  nameSize = sizeof name;
  dataSize = sizeof data;
  // Value 1 is "A", whose 7 bytes do not fit in data's 4: ERROR_MORE_DATA, with dataSize set to
  // the 7 needed.
  EXPECT_EQ(RegEnumValue(key, 1, name, &nameSize, nullptr, &type, data, &dataSize), ERROR_MORE_DATA);
  EXPECT_EQ(dataSize, 7u);
  nameSize = sizeof name;
  EXPECT_EQ(RegEnumValue(key, 2, name, &nameSize, nullptr, nullptr, nullptr, nullptr), ERROR_NO_MORE_ITEMS);
}

TEST_F(Registry, DeletingKeysAndUsingDeletedOnes) {
  HKEY key = Create(HKEY_CURRENT_USER, "Software\\Gone\\Leaf");
  EXPECT_EQ(RegDeleteKey(HKEY_CURRENT_USER, "Software\\Gone"), ERROR_ACCESS_DENIED);  // has a subkey
  EXPECT_EQ(RegDeleteKey(HKEY_CURRENT_USER, "Software\\Gone\\Nothing"), ERROR_FILE_NOT_FOUND);
  // Path matching ignores case. Leaf is deleted, and key, still listed in opened_, now refers to a
  // deleted key.
  EXPECT_EQ(RegDeleteKey(HKEY_CURRENT_USER, "Software\\GONE\\LEAF"), ERROR_SUCCESS);
  // Writes through a handle to a deleted key fail with ERROR_KEY_DELETED; the key is not
  // recreated.
  EXPECT_EQ(RegSetValueEx(key, "x", 0, REG_SZ, reinterpret_cast<const BYTE*>("x"), 1), ERROR_KEY_DELETED);
  HKEY reopened = nullptr;
  EXPECT_EQ(RegOpenKeyEx(HKEY_CURRENT_USER, "Software\\Gone\\Leaf", 0, KEY_READ, &reopened),
            ERROR_FILE_NOT_FOUND);
  // With Leaf gone, Gone has no subkey left and can be deleted.
  EXPECT_EQ(RegDeleteKey(HKEY_CURRENT_USER, "Software\\Gone"), ERROR_SUCCESS);

  HKEY closed = Create(HKEY_CURRENT_USER, "Software\\Closed");
  // Removes closed from opened_ so the destructor does not close it again.
  opened_.pop_back();
  EXPECT_EQ(RegCloseKey(closed), ERROR_SUCCESS);
  // A handle already closed is refused with ERROR_INVALID_HANDLE.
  EXPECT_EQ(RegCloseKey(closed), ERROR_INVALID_HANDLE);
  // Closing a predefined root reports success.
  EXPECT_EQ(RegCloseKey(HKEY_CURRENT_USER), ERROR_SUCCESS);
}

TEST_F(Registry, FailureSwitchesDenyAccess) {
  HKEY key = nullptr;
  // While switched on, the named call answers ERROR_ACCESS_DENIED.
  SetCallFails("RegCreateKeyEx", true);
  EXPECT_EQ(RegCreateKeyEx(HKEY_CURRENT_USER, kViewerKey, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr),
            ERROR_ACCESS_DENIED);
  // Clearing restores the call, so the Create helper succeeds.
  ClearCallFailures();
  Create(HKEY_CURRENT_USER, kViewerKey);
  // This switch stays set when the test ends; the fixture's destructor clears it.
  SetCallFails("RegOpenKeyEx", true);
  EXPECT_EQ(RegOpenKeyEx(HKEY_CURRENT_USER, kViewerKey, 0, KEY_READ, &key), ERROR_ACCESS_DENIED);
}

TEST_F(Registry, TheDatabaseFollowsTheWindowsDirectory) {
  HKEY key = Create(HKEY_CURRENT_USER, kViewerKey);
  Set(key, "Here", REG_DWORD, DwordBytes(1));
  // The first write leaves registry.db in the fixture's Windows directory.
  EXPECT_TRUE(std::filesystem::exists(windir_.File("registry.db")));
  {
    // While it lives, a second temporary Windows directory moves the registry to its own empty
    // database.
    zoltest::TempWindowsDirectory other;
    HKEY elsewhere = nullptr;
    EXPECT_EQ(RegOpenKeyEx(HKEY_CURRENT_USER, kViewerKey, 0, KEY_READ, &elsewhere), ERROR_FILE_NOT_FOUND);
    // A handle opened in the first database answers ERROR_KEY_DELETED while another database is
    // current.
    EXPECT_EQ(RegQueryValueEx(key, "Here", nullptr, nullptr, nullptr, nullptr), ERROR_KEY_DELETED);
  }
  DWORD type = 0;
  // Once other goes out of scope the registry returns to windir_, and the same handle reads the
  // value again.
  EXPECT_EQ(Get(key, "Here", &type), DwordBytes(1));
}

// Two processes write many distinct values into one key at the same time.
TEST_F(Registry, TwoProcessesWritingAtOnceLoseNothing) {
  constexpr int kValues = 100;
  Create(HKEY_CURRENT_USER, kViewerKey);  // the parent has the database open before fork
  pid_t children[2];
  for (int child = 0; child < 2; ++child) {
    children[child] = fork();
    ASSERT_GE(children[child], 0);
    if (children[child] == 0) {
      HKEY key = nullptr;
      // Each child writes 100 names distinct from the other child's (W0_0 to W0_99, W1_0 to W1_99)
      // and stops at the first failure.
      bool ok = RegCreateKeyEx(HKEY_CURRENT_USER, kViewerKey, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key,
                               nullptr) == ERROR_SUCCESS;
      for (int i = 0; ok && i < kValues; ++i) {
        const std::string name = "W" + std::to_string(child) + "_" + std::to_string(i);
        const DWORD value = static_cast<DWORD>(i);
        ok = RegSetValueEx(key, name.c_str(), 0, REG_DWORD, reinterpret_cast<const BYTE*>(&value), 4) ==
             ERROR_SUCCESS;
      }
      // _exit leaves without running static destructors or the test framework's exit handlers in
      // the child; the status only says whether every write succeeded.
      _exit(ok ? 0 : 1);
    }
  }
  for (pid_t child : children) {
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    // A child that crashed or exited with 1 fails here.
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  }
  HKEY key = Create(HKEY_CURRENT_USER, kViewerKey);
  DWORD values = 0;
  EXPECT_EQ(RegQueryInfoKey(key, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, &values, nullptr,
                            nullptr, nullptr, nullptr),
            ERROR_SUCCESS);
  // 2 x 100 = 200 values: no write was lost to the other process.
  EXPECT_EQ(values, 2u * kValues);
  for (int child = 0; child < 2; ++child) {
    // Spot-checks every ninth value of both children, i = 0, 9, ..., 99.
    for (int i = 0; i < kValues; i += 9) {
      DWORD type = 0;
      const std::string name = "W" + std::to_string(child) + "_" + std::to_string(i);
      EXPECT_EQ(Get(key, name.c_str(), &type), DwordBytes(static_cast<DWORD>(i))) << name;
    }
  }
}

// Names compare as Windows compares them: without regard to case in every
// script, with their limits counted in characters.
TEST_F(Registry, NamesFoldEveryScriptAndCountCharacters) {
  // Key names in UTF-8 with non-ASCII letters.
  HKEY key = Create(HKEY_CURRENT_USER, "Software\\Ärger\\ΣΟΦΙΑ");
  Set(key, "Größe", REG_DWORD, DwordBytes(7));
  HKEY again = nullptr;
  // Mixed case in Latin and Greek letters opens the same key.
  ASSERT_EQ(RegOpenKeyEx(HKEY_CURRENT_USER, "software\\äRGER\\σοφια", 0, KEY_READ, &again), ERROR_SUCCESS);
  opened_.push_back(again);
  DWORD type = 0;
  // Value names fold the same way, so Ö matches ö.
  EXPECT_EQ(Get(again, "GRÖßE", &type), DwordBytes(7));

  std::string twoByteName;
  for (int i = 0; i < 255; ++i) twoByteName += "é";  // 255 characters, 510 bytes
  DWORD disposition = 0;
  // 255 characters is accepted as a key name even though it takes 510 bytes.
  Create(key, twoByteName.c_str(), &disposition);
  EXPECT_EQ(disposition, REG_CREATED_NEW_KEY);
  HKEY refused = nullptr;
  // A 256th character is refused with ERROR_INVALID_PARAMETER.
  EXPECT_EQ(RegCreateKeyEx(key, (twoByteName + "é").c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &refused,
                           nullptr),
            ERROR_INVALID_PARAMETER);
  std::string valueName;
  // A value name of 16383 two-byte characters is accepted; 16384 characters are refused.
  for (int i = 0; i < 16383; ++i) valueName += "ü";
  Set(key, valueName.c_str(), REG_SZ, {'x'});
  const std::string tooLong = valueName + "ü";
  EXPECT_EQ(RegSetValueEx(key, tooLong.c_str(), 0, REG_SZ, reinterpret_cast<const BYTE*>("x"), 1),
            ERROR_INVALID_PARAMETER);
}

// A tree is at most 512 keys deep, counted from the root whatever handle a
// path starts from.
TEST_F(Registry, KeysAreAtMost512Deep) {
  // "Deep" plus 510 "\K" components is 511 keys below the root; Last makes 512.
  std::string path = "Deep";
  for (int depth = 2; depth <= 511; ++depth) path += "\\K";
  HKEY deepest = Create(HKEY_CURRENT_USER, (path + "\\Last").c_str());  // 512 deep
  HKEY key = nullptr;
  // A subkey of the 512th key would be level 513 and is refused, whether the path starts from its
  // handle or from the root.
  EXPECT_EQ(RegCreateKeyEx(deepest, "Below", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr),
            ERROR_INVALID_PARAMETER);
  EXPECT_EQ(RegCreateKeyEx(HKEY_CURRENT_USER, (path + "\\Last\\Below").c_str(), 0, nullptr, 0, KEY_ALL_ACCESS,
                           nullptr, &key, nullptr),
            ERROR_INVALID_PARAMETER);
  HKEY parent = nullptr;
  // The key at level 511, opened directly; its new child sits at level 512 and is allowed, since
  // depth counts from the root.
  ASSERT_EQ(RegOpenKeyEx(HKEY_CURRENT_USER, path.c_str(), 0, KEY_ALL_ACCESS, &parent), ERROR_SUCCESS);
  opened_.push_back(parent);
  EXPECT_EQ(RegCreateKeyEx(parent, "Sibling", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr),
            ERROR_SUCCESS);
  opened_.push_back(key);
}

// Every write reaches registry.db itself: a copy of that one file is the
// whole registry.
TEST_F(Registry, RegistryDbAloneHoldsEveryWrite) {
  HKEY key = Create(HKEY_CURRENT_USER, kViewerKey);
  // 200 writes, V0 to V199.
  for (DWORD i = 0; i < 200; ++i) Set(key, ("V" + std::to_string(i)).c_str(), REG_DWORD, DwordBytes(i));
  // The write-ahead log stays under 2u << 20 bytes (2 MiB).
  EXPECT_LT(std::filesystem::file_size(windir_.File("registry.db-wal")), 2u << 20);
  // Creating copy makes its directory the registry's; only registry.db is copied, without
  // registry.db-wal.
  zoltest::TempWindowsDirectory copy;
  std::filesystem::copy_file(windir_.File("registry.db"), copy.File("registry.db"));
  HKEY copied = nullptr;
  ASSERT_EQ(RegOpenKeyEx(HKEY_CURRENT_USER, kViewerKey, 0, KEY_READ, &copied), ERROR_SUCCESS);
  opened_.push_back(copied);
  DWORD type = 0;
  // The last write is there in the copied main file alone.
  EXPECT_EQ(Get(copied, "V199", &type), DwordBytes(199));
}

// A registry its user may not write is still read; writes are refused with
// the reason. Run as a user without write access to the file.
TEST_F(Registry, ReadOnlyRegistryIsReadAndRefusesWrites) {
  Set(Create(HKEY_CURRENT_USER, kViewerKey), "TVStandard", REG_DWORD, DwordBytes(3));
  // The handles are closed and the list cleared, so the child inherits no open keys and the
  // destructor closes none twice.
  for (HKEY key : opened_) RegCloseKey(key);
  opened_.clear();
  // Leaves the process's connection behind: the child opens its own.
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    // File permissions do not stop root, so as root the child opens the directory to others with
    // 0755, then switches to gid and uid 65534; exit 10 if the switch fails.
    if (geteuid() == 0) {
      ::chmod(windir_.Path().c_str(), 0755);
      if (::setgid(65534) != 0 || ::setuid(65534) != 0) _exit(10);
    } else {
      ::chmod(windir_.File("registry.db").c_str(), 0444);
      ::chmod(windir_.Path().c_str(), 0555);
    }
    HKEY key = nullptr;
    // Each step that fails exits with its own code, as listed in the parent's message.
    if (RegOpenKeyEx(HKEY_CURRENT_USER, kViewerKey, 0, KEY_READ, &key) != ERROR_SUCCESS) _exit(11);
    BYTE data[4] = {};
    DWORD size = sizeof data;
    if (RegQueryValueEx(key, "TVStandard", nullptr, nullptr, data, &size) != ERROR_SUCCESS || data[0] != 3) _exit(12);
    if (RegSetValueEx(key, "TVStandard", 0, REG_DWORD, data, 4) != ERROR_ACCESS_DENIED) _exit(13);
    // The problem text must start with this prefix; find returns 0 only for a match at the start.
    if (RegistryProblem().find("registry.db: opened read-only") != 0) _exit(14);
    _exit(0);
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ::chmod(windir_.Path().c_str(), 0700);
  // The chmod above restores the directory so the fixture can remove it; a nonzero exit code names
  // the first step that failed.
  EXPECT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0) << "10 no user to switch to, 11 not opened, 12 not read, 13 written, 14 no reason";
}

// Names stored when only ASCII letters were folded are found under every
// case once the database is opened again.
TEST_F(Registry, NamesStoredByAnOlderBuildAreFoldedAnew) {
  // A key whose name has a non-ASCII letter.
  Create(HKEY_CURRENT_USER, "Software\\Ärger");
  {
    zoltest::TempWindowsDirectory elsewhere;  // closes the process's connection
    sqlite3* db = nullptr;
    // Opens the file directly with SQLite and rewrites the folded column to the mixed-case
    // spelling an ASCII-only fold leaves. It also sets user_version to 0.
    ASSERT_EQ(sqlite3_open(windir_.File("registry.db").c_str(), &db), SQLITE_OK);
    EXPECT_EQ(sqlite3_exec(db, "UPDATE keys SET folded = 'Ärger' WHERE name = 'Ärger'; PRAGMA user_version = 0;",
                           nullptr, nullptr, nullptr),
              SQLITE_OK);
    sqlite3_close(db);
    HKEY other = nullptr;
    // The registry now uses elsewhere's empty database, where "Software" is not found.
    EXPECT_EQ(RegOpenKeyEx(HKEY_CURRENT_USER, "Software", 0, KEY_READ, &other), ERROR_FILE_NOT_FOUND);
  }
  // After elsewhere is destroyed, windir_'s file is opened again, and both spellings must find the
  // rewritten row.
  for (const char* spelling : {"software\\ärger", "SOFTWARE\\ÄRGER"}) {
    HKEY key = nullptr;
    EXPECT_EQ(RegOpenKeyEx(HKEY_CURRENT_USER, spelling, 0, KEY_READ, &key), ERROR_SUCCESS) << spelling;
    opened_.push_back(key);
  }
}
