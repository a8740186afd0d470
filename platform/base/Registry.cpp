#include "platform/base/Registry.h"

#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>

#include <clocale>
#include <cstring>
#include <cwctype>
#include <locale.h>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/base/Faults.h"
#include "platform/base/WindowsDirectory.h"

namespace platform {

// An open key: the root and the path below it (as the caller spelled it),
// with the database row it was found at. When the Windows directory (and so
// the database) changes, the row is looked up again by path.
//
// The path is a chain of shared parts, so a handle opened below another
// shares its parent's path instead of copying it: opening every level of a
// deep tree stays linear.
struct RegistryPathPart {
  std::shared_ptr<const RegistryPathPart> parent;
  std::string name;
  std::size_t depth = 0;  // parts from the root down to this one
};

struct RegistryKey {
  std::int64_t rootRow = 0;
  std::shared_ptr<const RegistryPathPart> path;  // null for a root
  std::int64_t row = 0;
  std::uint64_t generation = 0;
};

namespace {

constexpr std::int64_t CURRENT_USER_ROW = 1;
constexpr std::int64_t LOCAL_MACHINE_ROW = 2;
// Name limits are in characters, not bytes; a tree is at most MAX_DEPTH
// keys deep below its root.
constexpr std::size_t MAX_KEY_NAME = 255;
constexpr std::size_t MAX_VALUE_NAME = 16383;
constexpr std::size_t MAX_DEPTH = 512;
constexpr int BUSY_TIMEOUT_MS = 5000;
// The stored fold of names; databases of version 0 folded ASCII only.
constexpr int FOLD_VERSION = 1;

const char* const SCHEMA =
    "CREATE TABLE IF NOT EXISTS keys("
    " id INTEGER PRIMARY KEY AUTOINCREMENT,"
    " parent INTEGER NOT NULL,"
    " name TEXT NOT NULL,"
    " folded TEXT NOT NULL,"
    " class TEXT NOT NULL DEFAULT '',"
    " UNIQUE(parent, folded));"
    "CREATE TABLE IF NOT EXISTS key_values("
    " key INTEGER NOT NULL,"
    " name TEXT NOT NULL,"
    " folded TEXT NOT NULL,"
    " type INTEGER NOT NULL,"
    " data BLOB NOT NULL,"
    " UNIQUE(key, folded));"
    "INSERT OR IGNORE INTO keys(id, parent, name, folded) VALUES"
    " (1, 0, 'HKEY_CURRENT_USER', 'hkey_current_user'),"
    " (2, 0, 'HKEY_LOCAL_MACHINE', 'hkey_local_machine');";

// One UTF-8 character from text at i (advancing i); a byte that does not
// begin a valid sequence stands for itself, as 0xDC00 + byte.
char32_t NextCharacter(std::string_view text, std::size_t& i) {
  const auto byte = [&](std::size_t at) { return static_cast<unsigned char>(text[at]); };
  const unsigned char first = byte(i);
  int length = first < 0x80 ? 1 : (first >> 5) == 0x6 ? 2 : (first >> 4) == 0xE ? 3 : (first >> 3) == 0x1E ? 4 : 0;
  char32_t c = length == 1 ? first : length == 2 ? (first & 0x1F) : length == 3 ? (first & 0x0F) : (first & 0x07);
  if (length == 0 || i + length > text.size()) {
    ++i;
    return 0xDC00 + first;
  }
  for (int k = 1; k < length; ++k) {
    if ((byte(i + k) & 0xC0) != 0x80) {
      ++i;
      return 0xDC00 + first;
    }
    c = (c << 6) | (byte(i + k) & 0x3F);
  }
  i += static_cast<std::size_t>(length);
  return c;
}

void AppendCharacter(std::string& out, char32_t c) {
  if (c >= 0xDC80 && c <= 0xDCFF) {
    out.push_back(static_cast<char>(c - 0xDC00));
  } else if (c < 0x80) {
    out.push_back(static_cast<char>(c));
  } else if (c < 0x800) {
    out.push_back(static_cast<char>(0xC0 | (c >> 6)));
    out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  } else if (c < 0x10000) {
    out.push_back(static_cast<char>(0xE0 | (c >> 12)));
    out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  } else {
    out.push_back(static_cast<char>(0xF0 | (c >> 18)));
    out.push_back(static_cast<char>(0x80 | ((c >> 12) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  }
}

std::size_t Characters(std::string_view text) {
  std::size_t count = 0;
  for (std::size_t i = 0; i < text.size(); ++count) NextCharacter(text, i);
  return count;
}

// Names compare without regard to case in every script, as Windows compares
// them ("Ä" and "ä" are one name), whatever the process's own locale.
std::string Folded(std::string_view name) {
  static const locale_t unicode = ::newlocale(LC_CTYPE_MASK, "C.UTF-8", static_cast<locale_t>(0));
  std::string folded;
  folded.reserve(name.size());
  for (std::size_t i = 0; i < name.size();) {
    char32_t c = NextCharacter(name, i);
    if (c >= 'A' && c <= 'Z') {
      c = c - 'A' + 'a';
    } else if (c >= 0x80 && unicode != static_cast<locale_t>(0) && !(c >= 0xDC80 && c <= 0xDCFF)) {
      c = static_cast<char32_t>(::towlower_l(static_cast<wint_t>(c), unicode));
    }
    AppendCharacter(folded, c);
  }
  return folded;
}

// Why the registry could not be used on the last call that failed for a
// reason of the database itself; empty when the last call could use it.
std::mutex ProblemMutex;
std::string Problem;

void NoteProblem(const std::string& problem) {
  std::lock_guard lock(ProblemMutex);
  Problem = "registry.db: " + problem;
}

// A prepared statement with bound parameters; names never become SQL.
class Statement {
 public:
  Statement(sqlite3* db, const char* sql) {
    if (sqlite3_prepare_v2(db, sql, -1, &statement_, nullptr) != SQLITE_OK) statement_ = nullptr;
  }
  ~Statement() { sqlite3_finalize(statement_); }
  Statement(const Statement&) = delete;
  Statement& operator=(const Statement&) = delete;

  Statement& Bind(int index, std::int64_t value) {
    if (statement_ != nullptr) sqlite3_bind_int64(statement_, index, value);
    return *this;
  }
  Statement& Bind(int index, std::string_view text) {
    if (statement_ != nullptr) {
      sqlite3_bind_text(statement_, index, text.data(), static_cast<int>(text.size()), SQLITE_TRANSIENT);
    }
    return *this;
  }
  Statement& BindBytes(int index, const BYTE* data, DWORD size) {
    if (statement_ == nullptr) return *this;
    if (size == 0) {
      sqlite3_bind_zeroblob(statement_, index, 0);
    } else {
      sqlite3_bind_blob(statement_, index, data, static_cast<int>(size), SQLITE_TRANSIENT);
    }
    return *this;
  }
  // SQLITE_ROW, SQLITE_DONE or an error (noted as the registry's problem).
  int Step() {
    const int result = statement_ != nullptr ? sqlite3_step(statement_) : SQLITE_ERROR;
    if (result != SQLITE_ROW && result != SQLITE_DONE) {
      sqlite3* db = statement_ != nullptr ? sqlite3_db_handle(statement_) : nullptr;
      NoteProblem(db != nullptr ? sqlite3_errmsg(db) : sqlite3_errstr(result));
    }
    return result;
  }

  std::int64_t Integer(int column) { return sqlite3_column_int64(statement_, column); }
  std::string Text(int column) {
    const auto* text = sqlite3_column_text(statement_, column);
    return text != nullptr ? std::string(reinterpret_cast<const char*>(text),
                                         static_cast<std::size_t>(sqlite3_column_bytes(statement_, column)))
                           : std::string();
  }
  std::vector<BYTE> Bytes(int column) {
    const auto* data = static_cast<const BYTE*>(sqlite3_column_blob(statement_, column));
    const int size = sqlite3_column_bytes(statement_, column);
    return data != nullptr ? std::vector<BYTE>(data, data + size) : std::vector<BYTE>();
  }

 private:
  sqlite3_stmt* statement_ = nullptr;
};

// The process's one connection to the registry database. Every use holds
// the mutex. A connection inherited through fork is abandoned, never used.
class RegistryDatabase {
 public:
  std::mutex mutex;

  // Opens (or reopens, when the Windows directory changed) the database:
  // for writing where it can be written, else read-only. On failure the
  // reason is noted (RegistryProblem).
  bool Ensure() {
    const std::string path = WindowsDirectory() + "/registry.db";
    const pid_t pid = ::getpid();
    struct stat file {};
    const bool present = ::stat(path.c_str(), &file) == 0;
    // The same path may name a new file (a test's fresh directory, a
    // removed database); the open connection belongs to the old one.
    if (db_ != nullptr && path == path_ && pid == pid_ && present && file.st_dev == device_ &&
        file.st_ino == inode_) {
      return true;
    }
    if (db_ != nullptr && pid == pid_) sqlite3_close_v2(db_);
    db_ = nullptr;
    ++generation_;
    if (present && !S_ISREG(file.st_mode)) {
      NoteProblem(S_ISDIR(file.st_mode) ? "is a directory, not a database file" : "is not a regular file");
      return false;
    }
    bool readOnly = false;
    sqlite3* db = OpenWritable(path);
    if (db == nullptr) {
      db = OpenReadOnly(path);
      readOnly = true;
    }
    if (db == nullptr) return false;
    if (::stat(path.c_str(), &file) != 0) {
      sqlite3_close_v2(db);
      return false;
    }
    db_ = db;
    readOnly_ = readOnly;
    path_ = path;
    pid_ = pid;
    device_ = file.st_dev;
    inode_ = file.st_ino;
    std::lock_guard lock(ProblemMutex);
    Problem.clear();
    return true;
  }

  sqlite3* Db() const { return db_; }
  bool ReadOnly() const { return readOnly_; }
  std::uint64_t Generation() const { return generation_; }

  static bool Execute(sqlite3* db, const char* sql) {
    if (sqlite3_exec(db, sql, nullptr, nullptr, nullptr) == SQLITE_OK) return true;
    NoteProblem(sqlite3_errmsg(db));
    return false;
  }

  // Copies what the log holds into the database file after every write, so
  // registry.db alone always has the data (a copy of it is a whole
  // registry) and the log stays small.
  static void Checkpoint(sqlite3* db) {
    sqlite3_wal_checkpoint_v2(db, nullptr, SQLITE_CHECKPOINT_PASSIVE, nullptr, nullptr);
  }

  // Live handles, so that a closed or foreign pointer is refused.
  std::set<RegistryKey*> openKeys;

 private:
  // Null when the database cannot be written (or is no database).
  static sqlite3* OpenWritable(const std::string& path) {
    sqlite3* db = nullptr;
    const int opened = sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr);
    if (opened != SQLITE_OK || sqlite3_db_readonly(db, "main") == 1) {
      if (opened != SQLITE_OK) NoteProblem(sqlite3_errmsg(db));
      sqlite3_close_v2(db);
      return nullptr;
    }
    sqlite3_busy_timeout(db, BUSY_TIMEOUT_MS);
    sqlite3_extended_result_codes(db, 1);
    if (!Execute(db, "PRAGMA journal_mode=WAL;") || !Execute(db, "PRAGMA journal_size_limit=1048576;") ||
        !Execute(db, "BEGIN IMMEDIATE;")) {
      sqlite3_close_v2(db);
      return nullptr;
    }
    if (!Execute(db, SCHEMA) || !Refold(db) || !Execute(db, "COMMIT;")) {
      Execute(db, "ROLLBACK;");
      sqlite3_close_v2(db);
      return nullptr;
    }
    return db;
  }

  // A database that cannot be written is still read. In WAL mode a reader
  // needs the shared-memory file; where it cannot be made (a directory the
  // user may not write), the file is read as it stands.
  static sqlite3* OpenReadOnly(const std::string& path) {
    std::string problem;
    {
      std::lock_guard lock(ProblemMutex);
      problem = Problem;
    }
    for (const std::string& name : {path, "file:" + path + "?immutable=1"}) {
      sqlite3* db = nullptr;
      if (sqlite3_open_v2(name.c_str(), &db, SQLITE_OPEN_READONLY | SQLITE_OPEN_URI, nullptr) == SQLITE_OK) {
        sqlite3_busy_timeout(db, BUSY_TIMEOUT_MS);
        sqlite3_extended_result_codes(db, 1);
        if (sqlite3_exec(db, "SELECT COUNT(*) FROM keys;", nullptr, nullptr, nullptr) == SQLITE_OK) return db;
        const int error = sqlite3_errcode(db) & 0xFF;
        // Not a database, or broken: that is the problem to name.
        if (error != SQLITE_CANTOPEN && error != SQLITE_READONLY) problem = sqlite3_errmsg(db);
      }
      sqlite3_close_v2(db);
    }
    if (problem.rfind("registry.db: ", 0) == 0) problem.erase(0, 13);
    NoteProblem(problem.empty() ? "cannot be opened" : problem);
    return nullptr;
  }

  // Names stored before folding covered every script are folded anew, once.
  static bool Refold(sqlite3* db) {
    Statement version(db, "PRAGMA user_version;");
    if (version.Step() != SQLITE_ROW) return false;
    if (version.Integer(0) >= FOLD_VERSION) return true;
    for (const char* table : {"keys", "key_values"}) {
      const std::string select = std::string("SELECT rowid, name, folded FROM ") + table + ";";
      const std::string update = std::string("UPDATE OR IGNORE ") + table + " SET folded = ?1 WHERE rowid = ?2;";
      std::vector<std::pair<std::int64_t, std::string>> changes;
      Statement rows(db, select.c_str());
      while (rows.Step() == SQLITE_ROW) {
        std::string folded = Folded(rows.Text(1));
        if (folded != rows.Text(2)) changes.emplace_back(rows.Integer(0), std::move(folded));
      }
      for (const auto& [row, folded] : changes) {
        Statement change(db, update.c_str());
        change.Bind(1, folded).Bind(2, row);
        if (change.Step() != SQLITE_DONE) return false;
      }
    }
    const std::string set = "PRAGMA user_version=" + std::to_string(FOLD_VERSION) + ";";
    return Execute(db, set.c_str());
  }

  sqlite3* db_ = nullptr;
  bool readOnly_ = false;
  std::string path_;
  pid_t pid_ = 0;
  dev_t device_ = 0;
  ino_t inode_ = 0;
  std::uint64_t generation_ = 0;
};

// Kept for the whole process: keys may be closed while static objects go.
RegistryDatabase& Database() {
  static RegistryDatabase* database = new RegistryDatabase;
  return *database;
}

RegistryKey& CurrentUserRoot() {
  static RegistryKey root{CURRENT_USER_ROW, {}, CURRENT_USER_ROW, 0};
  return root;
}

RegistryKey& LocalMachineRoot() {
  static RegistryKey root{LOCAL_MACHINE_ROW, {}, LOCAL_MACHINE_ROW, 0};
  return root;
}

// A write: BEGIN IMMEDIATE takes the write lock at once (waiting out other
// writers through the busy timeout), so two processes never lose an update.
class WriteTransaction {
 public:
  explicit WriteTransaction(sqlite3* db) : db_(db), begun_(RegistryDatabase::Execute(db, "BEGIN IMMEDIATE;")) {}
  ~WriteTransaction() {
    if (begun_ && !committed_) RegistryDatabase::Execute(db_, "ROLLBACK;");
  }
  WriteTransaction(const WriteTransaction&) = delete;
  WriteTransaction& operator=(const WriteTransaction&) = delete;
  bool Begun() const { return begun_; }
  bool Commit() {
    committed_ = RegistryDatabase::Execute(db_, "COMMIT;");
    if (committed_) RegistryDatabase::Checkpoint(db_);
    return committed_;
  }

 private:
  sqlite3* db_;
  bool begun_;
  bool committed_ = false;
};

std::vector<std::string> SplitPath(const char* subKey) {
  std::vector<std::string> parts;
  if (subKey == nullptr) return parts;
  std::string_view rest(subKey);
  while (!rest.empty()) {
    const std::size_t separator = rest.find('\\');
    const std::string_view part = rest.substr(0, separator);
    if (!part.empty()) parts.emplace_back(part);
    if (separator == std::string_view::npos) break;
    rest.remove_prefix(separator + 1);
  }
  return parts;
}

// Every name within its limit, and the key it leads to (below base, which
// is depth keys deep) no deeper than a tree may go.
bool ValidPath(const std::vector<std::string>& parts, std::size_t depth = 0) {
  if (depth + parts.size() > MAX_DEPTH) return false;
  for (const std::string& part : parts) {
    if (part.size() > MAX_KEY_NAME && Characters(part) > MAX_KEY_NAME) return false;
  }
  return true;
}

std::size_t DepthOf(HKEY key) { return key != nullptr && key->path != nullptr ? key->path->depth : 0; }

std::vector<std::string> PartsOf(const std::shared_ptr<const RegistryPathPart>& path) {
  std::vector<std::string> parts(path != nullptr ? path->depth : 0);
  for (const RegistryPathPart* part = path.get(); part != nullptr; part = part->parent.get())
    parts[part->depth - 1] = part->name;
  return parts;
}

// The child row of parent with the given name, 0 when there is none, -1 on
// a database error.
std::int64_t FindChild(sqlite3* db, std::int64_t parent, std::string_view name) {
  Statement find(db, "SELECT id FROM keys WHERE parent = ?1 AND folded = ?2;");
  find.Bind(1, parent).Bind(2, Folded(name));
  const int step = find.Step();
  if (step == SQLITE_ROW) return find.Integer(0);
  return step == SQLITE_DONE ? 0 : -1;
}

bool KeyExists(sqlite3* db, std::int64_t row) {
  Statement find(db, "SELECT 1 FROM keys WHERE id = ?1;");
  find.Bind(1, row);
  return find.Step() == SQLITE_ROW;
}

// Follows the parts below start. LONG result; row receives the key.
LONG Walk(sqlite3* db, std::int64_t start, const std::vector<std::string>& parts, std::int64_t& row) {
  row = start;
  for (const std::string& part : parts) {
    const std::int64_t child = FindChild(db, row, part);
    if (child < 0) return ERROR_CANTREAD;
    if (child == 0) return ERROR_FILE_NOT_FOUND;
    row = child;
  }
  return ERROR_SUCCESS;
}

bool IsRoot(HKEY key) { return key == &CurrentUserRoot() || key == &LocalMachineRoot(); }

// The row of an open key, checked against the current database. The caller
// holds the database mutex and has opened the database.
LONG Resolve(RegistryDatabase& database, HKEY key, std::int64_t& row) {
  if (!IsRoot(key) && database.openKeys.count(key) == 0) return ERROR_INVALID_HANDLE;
  sqlite3* db = database.Db();
  if (IsRoot(key)) {
    row = key->row;
    return ERROR_SUCCESS;
  }
  if (key->generation != database.Generation()) {
    const LONG walked = Walk(db, key->rootRow, PartsOf(key->path), row);
    if (walked != ERROR_SUCCESS) return walked == ERROR_FILE_NOT_FOUND ? ERROR_KEY_DELETED : walked;
    key->row = row;
    key->generation = database.Generation();
    return ERROR_SUCCESS;
  }
  row = key->row;
  return KeyExists(db, row) ? ERROR_SUCCESS : ERROR_KEY_DELETED;
}

HKEY NewHandle(RegistryDatabase& database, HKEY base, const std::vector<std::string>& parts,
               std::int64_t row) {
  auto* key = new RegistryKey;
  key->rootRow = base->rootRow;
  key->path = base->path;
  for (const std::string& part : parts) {
    key->path = std::make_shared<const RegistryPathPart>(
        RegistryPathPart{key->path, part, DepthOf(key) + 1});
  }
  key->row = row;
  key->generation = database.Generation();
  database.openKeys.insert(key);
  return key;
}

// One call's hold on the registry: the database mutex, the opened database,
// for a write the write transaction (begun before the key is resolved), and
// the row of the key the call works on. Status() is ERROR_SUCCESS when all
// of that succeeded; otherwise it is the call's result. An uncommitted write
// rolls back before the mutex is released.
class KeyAccess {
 public:
  enum Mode { Read, Write };

  KeyAccess(HKEY key, Mode mode) : database_(Database()), lock_(database_.mutex) {
    if (!database_.Ensure()) {
      status_ = ERROR_CANTOPEN;
      return;
    }
    if (mode == Write && database_.ReadOnly()) {
      NoteProblem("opened read-only (it cannot be written)");
      status_ = ERROR_ACCESS_DENIED;
      return;
    }
    if (mode == Write && !transaction_.emplace(database_.Db()).Begun()) {
      status_ = ERROR_CANTWRITE;
      return;
    }
    status_ = Resolve(database_, key, row_);
  }
  KeyAccess(const KeyAccess&) = delete;
  KeyAccess& operator=(const KeyAccess&) = delete;

  LONG Status() const { return status_; }
  std::int64_t Row() const { return row_; }
  RegistryDatabase& Registry() { return database_; }
  sqlite3* Db() const { return database_.Db(); }
  // Write mode only.
  bool Commit() { return transaction_->Commit(); }

 private:
  RegistryDatabase& database_;
  std::lock_guard<std::mutex> lock_;
  std::optional<WriteTransaction> transaction_;
  LONG status_ = ERROR_SUCCESS;
  std::int64_t row_ = 0;
};

std::string ValueName(const char* valueName) { return valueName != nullptr ? valueName : ""; }

// Copies a name with its terminator when it fits; size is in characters.
LONG CopyName(const std::string& name, char* out, DWORD* size) {
  if (name.size() + 1 > *size) return ERROR_MORE_DATA;
  std::memcpy(out, name.c_str(), name.size() + 1);
  *size = static_cast<DWORD>(name.size());
  return ERROR_SUCCESS;
}

// Type and data out, with the size protocol of the value calls.
LONG CopyData(const std::vector<BYTE>& bytes, DWORD storedType, DWORD* type, BYTE* data, DWORD* size) {
  if (type != nullptr) *type = storedType;
  const DWORD needed = static_cast<DWORD>(bytes.size());
  if (data == nullptr) {
    if (size != nullptr) *size = needed;
    return ERROR_SUCCESS;
  }
  if (*size < needed) {
    *size = needed;
    return ERROR_MORE_DATA;
  }
  if (needed != 0) std::memcpy(data, bytes.data(), needed);
  *size = needed;
  return ERROR_SUCCESS;
}

LONG OpenKey(HKEY key, const char* subKey, HKEY* result) {
  if (result == nullptr) return ERROR_INVALID_PARAMETER;
  if (CallFails("RegOpenKeyEx")) return ERROR_ACCESS_DENIED;
  const std::vector<std::string> parts = SplitPath(subKey);
  if (!ValidPath(parts)) return ERROR_INVALID_PARAMETER;
  KeyAccess access(key, KeyAccess::Read);
  if (access.Status() != ERROR_SUCCESS) return access.Status();
  std::int64_t row = 0;
  const LONG walked = Walk(access.Db(), access.Row(), parts, row);
  if (walked != ERROR_SUCCESS) return walked;
  *result = NewHandle(access.Registry(), key, parts, row);
  return ERROR_SUCCESS;
}

}  // namespace

HKEY RootKey(std::uintptr_t id) {
  if (id == 0x80000001u) return &CurrentUserRoot();
  if (id == 0x80000002u) return &LocalMachineRoot();
  return nullptr;
}

LONG RegCreateKeyEx(HKEY key, const char* subKey, DWORD reserved, const char* keyClass, DWORD options,
                    DWORD samDesired, void* security, HKEY* result, DWORD* disposition) {
  (void)reserved;
  (void)options;
  (void)samDesired;
  (void)security;
  if (result == nullptr) return ERROR_INVALID_PARAMETER;
  if (CallFails("RegCreateKeyEx")) return ERROR_ACCESS_DENIED;
  const std::vector<std::string> parts = SplitPath(subKey);
  if (!ValidPath(parts)) return ERROR_INVALID_PARAMETER;
  KeyAccess access(key, KeyAccess::Write);
  if (access.Status() != ERROR_SUCCESS) return access.Status();
  // The handle is known good now, so its depth may be read.
  if (!ValidPath(parts, DepthOf(key))) return ERROR_INVALID_PARAMETER;
  sqlite3* db = access.Db();
  std::int64_t row = access.Row();
  bool created = false;
  for (std::size_t i = 0; i < parts.size(); ++i) {
    const std::int64_t child = FindChild(db, row, parts[i]);
    if (child < 0) return ERROR_CANTREAD;
    if (child > 0) {
      row = child;
      continue;
    }
    // Only the key named last gets the class; keys made on the way get none.
    const bool last = i + 1 == parts.size();
    Statement insert(db, "INSERT INTO keys(parent, name, folded, class) VALUES(?1, ?2, ?3, ?4);");
    insert.Bind(1, row).Bind(2, parts[i]).Bind(3, Folded(parts[i]));
    insert.Bind(4, std::string_view(last && keyClass != nullptr ? keyClass : ""));
    if (insert.Step() != SQLITE_DONE) return ERROR_CANTWRITE;
    row = sqlite3_last_insert_rowid(db);
    created = last;
  }
  if (!access.Commit()) return ERROR_CANTWRITE;
  *result = NewHandle(access.Registry(), key, parts, row);
  if (disposition != nullptr) *disposition = created ? REG_CREATED_NEW_KEY : REG_OPENED_EXISTING_KEY;
  return ERROR_SUCCESS;
}

LONG RegOpenKeyEx(HKEY key, const char* subKey, DWORD options, DWORD samDesired, HKEY* result) {
  (void)options;
  (void)samDesired;
  return OpenKey(key, subKey, result);
}

// Always a new handle, also for an empty subkey, so that every handle a
// caller receives may be closed once.
LONG RegOpenKey(HKEY key, const char* subKey, HKEY* result) { return OpenKey(key, subKey, result); }

LONG RegQueryValueEx(HKEY key, const char* valueName, DWORD* reserved, DWORD* type, BYTE* data,
                     DWORD* size) {
  (void)reserved;
  if (data != nullptr && size == nullptr) return ERROR_INVALID_PARAMETER;
  KeyAccess access(key, KeyAccess::Read);
  if (access.Status() != ERROR_SUCCESS) return access.Status();
  Statement find(access.Db(), "SELECT type, data FROM key_values WHERE key = ?1 AND folded = ?2;");
  find.Bind(1, access.Row()).Bind(2, Folded(ValueName(valueName)));
  const int step = find.Step();
  if (step == SQLITE_DONE) return ERROR_FILE_NOT_FOUND;
  if (step != SQLITE_ROW) return ERROR_CANTREAD;
  return CopyData(find.Bytes(1), static_cast<DWORD>(find.Integer(0)), type, data, size);
}

LONG RegSetValueEx(HKEY key, const char* valueName, DWORD reserved, DWORD type, const BYTE* data,
                   DWORD size) {
  (void)reserved;
  if (data == nullptr && size != 0) return ERROR_INVALID_PARAMETER;
  if (CallFails("RegSetValueEx")) return ERROR_ACCESS_DENIED;
  const std::string name = ValueName(valueName);
  if (name.size() > MAX_VALUE_NAME && Characters(name) > MAX_VALUE_NAME) return ERROR_INVALID_PARAMETER;
  KeyAccess access(key, KeyAccess::Write);
  if (access.Status() != ERROR_SUCCESS) return access.Status();
  Statement upsert(access.Db(),
                   "INSERT INTO key_values(key, name, folded, type, data) VALUES(?1, ?2, ?3, ?4, ?5)"
                   " ON CONFLICT(key, folded) DO UPDATE SET type = excluded.type, data = excluded.data;");
  upsert.Bind(1, access.Row()).Bind(2, name).Bind(3, Folded(name)).Bind(4, std::int64_t{type});
  upsert.BindBytes(5, data, size);
  if (upsert.Step() != SQLITE_DONE || !access.Commit()) return ERROR_CANTWRITE;
  return ERROR_SUCCESS;
}

LONG RegDeleteValue(HKEY key, const char* valueName) {
  KeyAccess access(key, KeyAccess::Write);
  if (access.Status() != ERROR_SUCCESS) return access.Status();
  Statement erase(access.Db(), "DELETE FROM key_values WHERE key = ?1 AND folded = ?2;");
  erase.Bind(1, access.Row()).Bind(2, Folded(ValueName(valueName)));
  if (erase.Step() != SQLITE_DONE) return ERROR_CANTWRITE;
  if (sqlite3_changes(access.Db()) == 0) return ERROR_FILE_NOT_FOUND;
  return access.Commit() ? ERROR_SUCCESS : ERROR_CANTWRITE;
}

LONG RegDeleteKey(HKEY key, const char* subKey) {
  const std::vector<std::string> parts = SplitPath(subKey);
  if (parts.empty() || !ValidPath(parts)) return ERROR_INVALID_PARAMETER;
  KeyAccess access(key, KeyAccess::Write);
  if (access.Status() != ERROR_SUCCESS) return access.Status();
  sqlite3* db = access.Db();
  std::int64_t row = 0;
  const LONG walked = Walk(db, access.Row(), parts, row);
  if (walked != ERROR_SUCCESS) return walked;
  Statement children(db, "SELECT 1 FROM keys WHERE parent = ?1 LIMIT 1;");
  children.Bind(1, row);
  if (children.Step() == SQLITE_ROW) return ERROR_ACCESS_DENIED;
  Statement values(db, "DELETE FROM key_values WHERE key = ?1;");
  values.Bind(1, row);
  Statement erase(db, "DELETE FROM keys WHERE id = ?1;");
  erase.Bind(1, row);
  if (values.Step() != SQLITE_DONE || erase.Step() != SQLITE_DONE || !access.Commit()) {
    return ERROR_CANTWRITE;
  }
  return ERROR_SUCCESS;
}

// Subkeys come in name order, values in the order they were first set.
LONG RegEnumKeyEx(HKEY key, DWORD index, char* name, DWORD* nameSize, DWORD* reserved, char* keyClass,
                  DWORD* classSize, void* lastWrite) {
  (void)reserved;
  (void)lastWrite;
  if (name == nullptr || nameSize == nullptr) return ERROR_INVALID_PARAMETER;
  if (keyClass != nullptr && classSize == nullptr) return ERROR_INVALID_PARAMETER;
  KeyAccess access(key, KeyAccess::Read);
  if (access.Status() != ERROR_SUCCESS) return access.Status();
  Statement find(access.Db(),
                 "SELECT name, class FROM keys WHERE parent = ?1 ORDER BY folded LIMIT 1 OFFSET ?2;");
  find.Bind(1, access.Row()).Bind(2, std::int64_t{index});
  const int step = find.Step();
  if (step == SQLITE_DONE) return ERROR_NO_MORE_ITEMS;
  if (step != SQLITE_ROW) return ERROR_CANTREAD;
  const LONG copied = CopyName(find.Text(0), name, nameSize);
  if (copied != ERROR_SUCCESS || keyClass == nullptr) return copied;
  return CopyName(find.Text(1), keyClass, classSize);
}

LONG RegEnumValue(HKEY key, DWORD index, char* name, DWORD* nameSize, DWORD* reserved, DWORD* type,
                  BYTE* data, DWORD* dataSize) {
  (void)reserved;
  if (name == nullptr || nameSize == nullptr) return ERROR_INVALID_PARAMETER;
  if (data != nullptr && dataSize == nullptr) return ERROR_INVALID_PARAMETER;
  KeyAccess access(key, KeyAccess::Read);
  if (access.Status() != ERROR_SUCCESS) return access.Status();
  Statement find(access.Db(),
                 "SELECT name, type, data FROM key_values WHERE key = ?1 ORDER BY rowid LIMIT 1 OFFSET ?2;");
  find.Bind(1, access.Row()).Bind(2, std::int64_t{index});
  const int step = find.Step();
  if (step == SQLITE_DONE) return ERROR_NO_MORE_ITEMS;
  if (step != SQLITE_ROW) return ERROR_CANTREAD;
  const LONG copied = CopyName(find.Text(0), name, nameSize);
  if (copied != ERROR_SUCCESS) return copied;
  return CopyData(find.Bytes(2), static_cast<DWORD>(find.Integer(1)), type, data, dataSize);
}

LONG RegQueryInfoKey(HKEY key, char* keyClass, DWORD* classSize, DWORD* reserved, DWORD* subKeys,
                     DWORD* maxSubKeyLength, DWORD* maxClassLength, DWORD* values,
                     DWORD* maxValueNameLength, DWORD* maxValueLength, DWORD* securityDescriptor,
                     void* lastWrite) {
  (void)reserved;
  (void)lastWrite;
  if (keyClass != nullptr && classSize == nullptr) return ERROR_INVALID_PARAMETER;
  KeyAccess access(key, KeyAccess::Read);
  if (access.Status() != ERROR_SUCCESS) return access.Status();
  sqlite3* db = access.Db();
  const std::int64_t row = access.Row();
  Statement keyStats(db,
                     "SELECT COUNT(*), COALESCE(MAX(LENGTH(CAST(name AS BLOB))), 0),"
                     " COALESCE(MAX(LENGTH(CAST(class AS BLOB))), 0) FROM keys WHERE parent = ?1;");
  keyStats.Bind(1, row);
  Statement valueStats(db,
                       "SELECT COUNT(*), COALESCE(MAX(LENGTH(CAST(name AS BLOB))), 0),"
                       " COALESCE(MAX(LENGTH(data)), 0) FROM key_values WHERE key = ?1;");
  valueStats.Bind(1, row);
  Statement own(db, "SELECT class FROM keys WHERE id = ?1;");
  own.Bind(1, row);
  if (keyStats.Step() != SQLITE_ROW || valueStats.Step() != SQLITE_ROW || own.Step() != SQLITE_ROW) {
    return ERROR_CANTREAD;
  }
  if (subKeys != nullptr) *subKeys = static_cast<DWORD>(keyStats.Integer(0));
  if (maxSubKeyLength != nullptr) *maxSubKeyLength = static_cast<DWORD>(keyStats.Integer(1));
  if (maxClassLength != nullptr) *maxClassLength = static_cast<DWORD>(keyStats.Integer(2));
  if (values != nullptr) *values = static_cast<DWORD>(valueStats.Integer(0));
  if (maxValueNameLength != nullptr) *maxValueNameLength = static_cast<DWORD>(valueStats.Integer(1));
  if (maxValueLength != nullptr) *maxValueLength = static_cast<DWORD>(valueStats.Integer(2));
  if (securityDescriptor != nullptr) *securityDescriptor = 0;
  const std::string ownClass = own.Text(0);
  if (keyClass != nullptr) {
    if (ownClass.size() + 1 > *classSize) {
      *classSize = static_cast<DWORD>(ownClass.size());
      return ERROR_MORE_DATA;
    }
    std::memcpy(keyClass, ownClass.c_str(), ownClass.size() + 1);
  }
  if (classSize != nullptr) *classSize = static_cast<DWORD>(ownClass.size());
  return ERROR_SUCCESS;
}

std::string RegistryProblem() {
  std::lock_guard lock(ProblemMutex);
  return Problem;
}

LONG RegCloseKey(HKEY key) {
  if (IsRoot(key)) return ERROR_SUCCESS;
  RegistryDatabase& database = Database();
  std::lock_guard lock(database.mutex);
  if (database.openKeys.erase(key) == 0) return ERROR_INVALID_HANDLE;
  delete key;
  return ERROR_SUCCESS;
}

}  // namespace platform
