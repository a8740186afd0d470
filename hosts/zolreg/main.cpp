// zolreg: the registry of the platform (registry.db in the Windows
// directory) from the command line, in the syntax and layout of the usual
// registry console tool.

#include <strings.h>

#include <cctype>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <iostream>
#include <optional>
#include <string>
#include <vector>

#include "hosts/common/Options.h"
#include "platform/base/Registry.h"
#include "platform/base/WindowsDirectory.h"
#include "zoltv/Version.h"

using namespace platform;

namespace {

// The message for a missing key or value, and the fallback text that Why uses.
constexpr const char* NOT_FOUND = "The system was unable to find the specified registry key or value.";

// A call failed: the registry's own problem when it has one (a damaged,
// unreadable or read-only registry.db), else what the failure means here.
std::string Why(LONG result, const std::string& otherwise) {
  // A missing key or value (ERROR_FILE_NOT_FOUND), or a failure reported without a code, keeps the
  // caller's text. Any other code first asks RegistryProblem, and falls back to that text when it
  // reports nothing.
  if (result == ERROR_SUCCESS || result == ERROR_FILE_NOT_FOUND) return otherwise;
  const std::string problem = RegistryProblem();
  return problem.empty() ? otherwise : problem;
}

// The root handle is kept together with its long name, so output spells HKEY_CURRENT_USER even
// when the user typed HKCU.
struct KeyName {
  HKEY root = nullptr;
  std::string rootName;
  std::string path;  // below the root, without leading or trailing '\'
  // Root HKEY_CURRENT_USER with path Software\Zol gives HKEY_CURRENT_USER\Software\Zol; an empty
  // path gives the root name alone.
  std::string Full() const { return path.empty() ? rootName : rootName + "\\" + path; }
};

// Filled by main and by the store callbacks of Switches. An unset value means the command
// addresses the key itself; an unset data lets EncodeData pick that type's empty form.
struct Command {
  std::string verb;
  KeyName key;
  std::optional<std::string> value;  // "" for the default value
  std::string type = "REG_SZ";
  std::optional<std::string> data;
  bool force = false;
};

int Fail(const std::string& message) {
  std::cerr << "ERROR: " << message << "\n";
  return 1;
}

bool SameText(const std::string& a, const char* b) { return strcasecmp(a.c_str(), b) == 0; }

// The root matches case-insensitively in its short or long form, and any other root is refused.
// "hklm\Software\\" gives path "Software"; "HKCU" alone gives an empty path, the root itself.
bool ParseKey(const std::string& text, KeyName& key) {
  const std::size_t separator = text.find('\\');
  const std::string root = text.substr(0, separator);
  if (SameText(root, "HKCU") || SameText(root, "HKEY_CURRENT_USER")) {
    key.root = HKEY_CURRENT_USER;
    key.rootName = "HKEY_CURRENT_USER";
  } else if (SameText(root, "HKLM") || SameText(root, "HKEY_LOCAL_MACHINE")) {
    key.root = HKEY_LOCAL_MACHINE;
    key.rootName = "HKEY_LOCAL_MACHINE";
  } else {
    return false;
  }
  // No separator means the whole text was the root.
  key.path = separator == std::string::npos ? "" : text.substr(separator + 1);
  while (!key.path.empty() && key.path.back() == '\\') key.path.pop_back();
  return true;
}

// The switches after KEY, described once: the parser takes them from here
// and the usage shows them. Each verb takes the rows it allows; a value is
// named once, by /v or by /ve. Switches match in any case and as -v too.
std::vector<zolhost::Option> Switches(Command& command, const std::string& verb) {
  // /ve gives no name: the default value's name is empty.
  const zolhost::OptionStore nameValue = [&command](std::string_view name, std::string& error) {
    // /v and /ve share this callback, so a second naming is refused whichever of the two forms
    // comes second.
    if (command.value) {
      error = "the value is named twice";
      return false;
    }
    command.value = std::string(name);
    return true;
  };
  std::vector<zolhost::Option> table = {
      {"/v", "NAME", "the value NAME", nameValue},
      {"/ve", nullptr, "the default (unnamed) value", nameValue},
  };
  // Only add gets the /t and /d rows.
  if (verb == "add") {
    table.push_back({"/t", "TYPE", "REG_SZ (default), REG_EXPAND_SZ, REG_DWORD or REG_BINARY",
                     [&command](std::string_view type, std::string&) {
                       command.type = std::string(type);
                       return true;
                     }});
    table.push_back({"/d", "DATA",
                     "the data: text for REG_SZ, decimal or 0x hex for REG_DWORD (negative\n"
                     "                   values are stored as two's complement), hex digits for\n"
                     "                   REG_BINARY",
                     [&command](std::string_view data, std::string&) {
                       command.data = std::string(data);
                       return true;
                     }});
  }
  // Only add and delete get /f.
  if (verb != "query") {
    table.push_back({"/f", nullptr, "overwrite or delete without asking", zolhost::SetFlag(command.force)});
  }
  return table;
}

std::string Usage() {
  // A throwaway Command lets Usage build add's table, the fullest one, just to print its
  // descriptions.
  Command unused;
  return "Usage:\n"
         "  zolreg query KEY [/v NAME | /ve]\n"
         "  zolreg add KEY [/v NAME | /ve] [/t TYPE] [/d DATA] [/f]\n"
         "  zolreg delete KEY [/v NAME | /ve] [/f]\n"
         "  zolreg --help | /?\n"
         "  zolreg --version\n"
         "\n"
         "  KEY              HKCU\\path or HKLM\\path (also HKEY_CURRENT_USER\\... and\n"
         "                   HKEY_LOCAL_MACHINE\\...)\n" +
         zolhost::OptionUsage(Switches(unused, "add")) +
         "\n"
         "query prints a blank line, the full key name, one line per value\n"
         "(\"    NAME    TYPE    DATA\") and then the subkeys by full name. delete without /v\n"
         "removes the key with all its subkeys. The registry lives in registry.db in the\n"
         "Windows directory ($ZOL_WINDIR, else $XDG_CONFIG_HOME/zoltv, else ~/.config/zoltv).\n"
         "Exit status 0 on success, 1 on failure, a cancelled overwrite or delete\n"
         "included (nothing was written).\n";
}

// Nothing was written: a script that goes on must be able to tell.
int Cancelled() {
  std::cout << "The operation was cancelled by the user.\n";
  return 1;
}

// Only an answer starting with y or Y counts as yes. An empty line or end of input counts as no,
// so a run without /f whose standard input is closed cancels rather than writes.
bool Confirm(const std::string& question) {
  std::cout << question << " " << std::flush;
  std::string answer;
  if (!std::getline(std::cin, answer)) return false;
  return !answer.empty() && (answer[0] == 'y' || answer[0] == 'Y');
}

// Shows the empty name the way /ve addresses it.
std::string DisplayName(const std::string& value) { return value.empty() ? "(Default)" : value; }

std::string TypeName(DWORD type) {
  switch (type) {
    case REG_NONE: return "REG_NONE";
    case REG_SZ: return "REG_SZ";
    case REG_EXPAND_SZ: return "REG_EXPAND_SZ";
    case REG_BINARY: return "REG_BINARY";
    case REG_DWORD: return "REG_DWORD";
    case REG_MULTI_SZ: return "REG_MULTI_SZ";
    default: {
      char text[16];
      // A type without a name prints as its number, e.g. 11 as 0xb.
      std::snprintf(text, sizeof text, "0x%x", type);
      return text;
    }
  }
}

std::string HexBytes(const std::vector<BYTE>& bytes) {
  std::string text;
  char pair[3];
  for (BYTE b : bytes) {
    // Two uppercase digits per byte, so bytes 0x0A and 0xFF give "0AFF". The three-byte buffer
    // holds the two digits and the terminator.
    std::snprintf(pair, sizeof pair, "%02X", b);
    text += pair;
  }
  return text;
}

std::string DisplayData(DWORD type, const std::vector<BYTE>& bytes) {
  // Only a REG_DWORD of exactly four bytes prints as a number, in host byte order; one of any
  // other size falls through to hex bytes.
  if (type == REG_DWORD && bytes.size() == 4) {
    DWORD value = 0;
    std::memcpy(&value, bytes.data(), 4);
    char text[16];
    std::snprintf(text, sizeof text, "0x%x", value);
    return text;
  }
  if (type == REG_SZ || type == REG_EXPAND_SZ || type == REG_MULTI_SZ) {
    std::string text(bytes.begin(), bytes.end());
    while (!text.empty() && text.back() == '\0') text.pop_back();
    if (type != REG_MULTI_SZ) return text.substr(0, text.find('\0'));
    std::string joined;
    for (char c : text) joined += c == '\0' ? std::string("\\0") : std::string(1, c);
    return joined;
  }
  return HexBytes(bytes);
}

void PrintValue(const std::string& name, DWORD type, const std::vector<BYTE>& bytes) {
  std::cout << "    " << DisplayName(name) << "    " << TypeName(type) << "    " << DisplayData(type, bytes)
            << "\n";
}

// An open key closed on every path.
class OpenedKey {
 public:
  OpenedKey() = default;
  ~OpenedKey() {
    if (key_ != nullptr) RegCloseKey(key_);
  }
  OpenedKey(const OpenedKey&) = delete;
  OpenedKey& operator=(const OpenedKey&) = delete;
  // Hands the slot to a Reg* open or create call to fill; the destructor then closes whatever
  // handle was stored there.
  HKEY* Out() { return &key_; }
  HKEY Get() const { return key_; }

 private:
  HKEY key_ = nullptr;
};

std::vector<std::string> SubkeyNames(HKEY key) {
  std::vector<std::string> names;
  // Any non-success result, including the end of the list, ends the enumeration.
  char name[256];
  for (DWORD index = 0;; ++index) {
    DWORD size = sizeof name;
    if (RegEnumKeyEx(key, index, name, &size, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS) break;
    // After the call, size holds the name's length without its terminator.
    names.emplace_back(name, size);
  }
  return names;
}

bool ReadValue(HKEY key, const std::string& name, DWORD& type, std::vector<BYTE>& bytes) {
  DWORD size = 0;
  // The first call only asks the size, and the second reads into a buffer of that size. The comma
  // expression trims bytes to the size actually returned, and only when the read succeeded.
  if (RegQueryValueEx(key, name.c_str(), nullptr, &type, nullptr, &size) != ERROR_SUCCESS) return false;
  bytes.resize(size);
  return RegQueryValueEx(key, name.c_str(), nullptr, &type, bytes.data(), &size) == ERROR_SUCCESS &&
         (bytes.resize(size), true);
}

// The value's name as stored (names compare without regard to case).
std::string StoredValueName(HKEY key, const std::string& name) {
  // Returns the first enumerated name that matches case-insensitively, so /v foo prints as Foo
  // when that is how it is stored. When nothing matches, the typed name comes back unchanged.
  char stored[16384];
  for (DWORD index = 0;; ++index) {
    DWORD size = sizeof stored;
    if (RegEnumValue(key, index, stored, &size, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS) break;
    if (strcasecmp(stored, name.c_str()) == 0) return std::string(stored, size);
  }
  return name;
}

int Query(const Command& command) {
  OpenedKey key;
  if (const LONG opened = RegOpenKeyEx(command.key.root, command.key.path.c_str(), 0, KEY_READ, key.Out());
      opened != ERROR_SUCCESS) {
    return Fail(Why(opened, NOT_FOUND));
  }
  DWORD type = 0;
  std::vector<BYTE> bytes;
  if (command.value) {
    // A value that cannot be read is always reported as not found, without consulting Why.
    if (!ReadValue(key.Get(), *command.value, type, bytes)) return Fail(NOT_FOUND);
    std::cout << "\n" << command.key.Full() << "\n";
    PrintValue(StoredValueName(key.Get(), *command.value), type, bytes);
    std::cout << "\n";
    return 0;
  }
  std::cout << "\n" << command.key.Full() << "\n";
  // The longest value name, as reported for the key, sizes the name buffer; the extra byte holds
  // the terminator.
  DWORD maxName = 0;
  RegQueryInfoKey(key.Get(), nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, &maxName, nullptr,
                  nullptr, nullptr);
  std::vector<char> name(maxName + 1);
  for (DWORD index = 0;; ++index) {
    DWORD nameSize = static_cast<DWORD>(name.size());
    DWORD size = 0;
    // Enumeration asks only for names, with no data buffer; ReadValue then fetches each value in
    // full. A value that cannot be read is left out of the listing.
    if (RegEnumValue(key.Get(), index, name.data(), &nameSize, nullptr, &type, nullptr, &size) != ERROR_SUCCESS) {
      break;
    }
    const std::string valueName(name.data(), nameSize);
    if (ReadValue(key.Get(), valueName, type, bytes)) PrintValue(valueName, type, bytes);
  }
  const std::vector<std::string> subkeys = SubkeyNames(key.Get());
  // The blank line separating values from subkeys appears only when there are subkeys.
  if (!subkeys.empty()) std::cout << "\n";
  for (const std::string& subkey : subkeys) std::cout << command.key.Full() << "\\" << subkey << "\n";
  return 0;
}

// Decimal or 0x hex, optionally negative; anything that does not fit in
// 32 bits (as unsigned, or as two's complement) is refused.
bool ParseDword(const std::string& text, DWORD& value) {
  // Worked cases: "-1" gives 0xFFFFFFFF, "0x10" gives 16, and "-0x80000000" gives 0x80000000.
  // "-2147483649", "0x", "+" and "-" are all refused.
  std::size_t i = 0;
  const bool negative = !text.empty() && text[0] == '-';
  if (negative || (!text.empty() && text[0] == '+')) ++i;
  unsigned base = 10;
  if (text.size() > i + 1 && text[i] == '0' && (text[i + 1] == 'x' || text[i + 1] == 'X')) {
    base = 16;
    i += 2;
  }
  if (i >= text.size()) return false;
  std::uint64_t magnitude = 0;
  for (; i < text.size(); ++i) {
    const char c = text[i];
    unsigned digit = 0;
    if (c >= '0' && c <= '9') digit = static_cast<unsigned>(c - '0');
    else if (base == 16 && c >= 'a' && c <= 'f') digit = static_cast<unsigned>(c - 'a' + 10);
    else if (base == 16 && c >= 'A' && c <= 'F') digit = static_cast<unsigned>(c - 'A' + 10);
    else return false;
    if (digit >= base) return false;
    magnitude = magnitude * base + digit;
    // The check after every digit keeps the 64-bit magnitude far from overflow.
    if (magnitude > 0xFFFFFFFFull) return false;
  }
  if (negative && magnitude > 0x80000000ull) return false;
  // Negating in unsigned 32-bit arithmetic yields the two's complement, e.g. magnitude 5 becomes
  // 0xFFFFFFFB.
  value = negative ? static_cast<DWORD>(0u - static_cast<DWORD>(magnitude)) : static_cast<DWORD>(magnitude);
  return true;
}

bool ParseHex(const std::string& text, std::vector<BYTE>& bytes) {
  // An odd count of digits is refused. Empty text succeeds with no bytes. Bytes are appended, so
  // "0aFF" adds 0x0A and 0xFF.
  if (text.size() % 2 != 0) return false;
  for (std::size_t i = 0; i < text.size(); i += 2) {
    unsigned byte = 0;
    for (std::size_t j = i; j < i + 2; ++j) {
      const char c = text[j];
      unsigned digit = 0;
      if (c >= '0' && c <= '9') digit = static_cast<unsigned>(c - '0');
      else if (c >= 'a' && c <= 'f') digit = static_cast<unsigned>(c - 'a' + 10);
      else if (c >= 'A' && c <= 'F') digit = static_cast<unsigned>(c - 'A' + 10);
      else return false;
      byte = byte * 16 + digit;
    }
    bytes.push_back(static_cast<BYTE>(byte));
  }
  return true;
}

// The stored form of /d for /t; an error message when it does not parse.
std::optional<std::string> EncodeData(const Command& command, DWORD& type, std::vector<BYTE>& bytes) {
  // A missing /d becomes empty text. REG_SZ then stores only the terminator and REG_BINARY stores
  // zero bytes, while REG_DWORD stays 0 because it is parsed only when /d was given.
  const std::string data = command.data.value_or("");
  if (SameText(command.type, "REG_SZ") || SameText(command.type, "REG_EXPAND_SZ")) {
    type = SameText(command.type, "REG_SZ") ? REG_SZ : REG_EXPAND_SZ;
    bytes.assign(data.begin(), data.end());
    // The terminating NUL is counted in the stored size.
    bytes.push_back(0);
  } else if (SameText(command.type, "REG_DWORD")) {
    type = REG_DWORD;
    DWORD value = 0;
    if (command.data && !ParseDword(data, value)) return "Invalid REG_DWORD data '" + data + "'.";
    bytes.resize(4);
    std::memcpy(bytes.data(), &value, 4);
  } else if (SameText(command.type, "REG_BINARY")) {
    type = REG_BINARY;
    if (!ParseHex(data, bytes)) return "Invalid REG_BINARY data '" + data + "' (an even number of hex digits).";
  } else {
    return "Unsupported type '" + command.type + "'.";
  }
  return std::nullopt;
}

// The data is encoded before the key is created, so bad /t or /d input leaves the registry
// untouched. Without /v or /ve, only the key is created or opened.
int Add(const Command& command) {
  DWORD type = REG_SZ;
  std::vector<BYTE> bytes;
  if (command.value) {
    if (const auto error = EncodeData(command, type, bytes)) return Fail(*error);
  }
  OpenedKey key;
  if (const LONG created = RegCreateKeyEx(command.key.root, command.key.path.c_str(), 0, nullptr,
                                          REG_OPTION_NON_VOLATILE, KEY_ALL_ACCESS, nullptr, key.Out(), nullptr);
      created != ERROR_SUCCESS) {
    return Fail(Why(created, "Could not create the key " + command.key.Full() + "."));
  }
  if (command.value) {
    const std::string& name = *command.value;
    DWORD existingType = 0;
    // The existence test comes first, so a new value is written without a question; /f also skips
    // the question for an existing one.
    const bool exists = RegQueryValueEx(key.Get(), name.c_str(), nullptr, &existingType, nullptr, nullptr) ==
                        ERROR_SUCCESS;
    if (exists && !command.force &&
        !Confirm("Value " + DisplayName(name) + " exists, overwrite(Yes/No)?")) {
      return Cancelled();
    }
    if (const LONG set = RegSetValueEx(key.Get(), name.c_str(), 0, type, bytes.data(),
                                       static_cast<DWORD>(bytes.size()));
        set != ERROR_SUCCESS) {
      return Fail(Why(set, "Could not write the value " + DisplayName(name) + "."));
    }
  }
  std::cout << "The operation completed successfully.\n";
  return 0;
}

// Deletes depth-first, so every subkey is gone before its parent. The inner block closes this
// key's handle before the parent deletes it. The first failure stops the walk, and subkeys already
// deleted stay deleted.
LONG DeleteTree(HKEY parent, const std::string& name) {
  {
    OpenedKey key;
    const LONG opened = RegOpenKeyEx(parent, name.c_str(), 0, KEY_ALL_ACCESS, key.Out());
    if (opened != ERROR_SUCCESS) return opened;
    // Names are collected before any deletion, so removing subkeys cannot shift the enumeration
    // indices.
    for (const std::string& subkey : SubkeyNames(key.Get())) {
      const LONG deleted = DeleteTree(key.Get(), subkey);
      if (deleted != ERROR_SUCCESS) return deleted;
    }
  }
  return RegDeleteKey(parent, name.c_str());
}

int Delete(const Command& command) {
  if (command.value) {
    OpenedKey key;
    if (const LONG opened = RegOpenKeyEx(command.key.root, command.key.path.c_str(), 0, KEY_ALL_ACCESS, key.Out());
        opened != ERROR_SUCCESS) {
      return Fail(Why(opened, NOT_FOUND));
    }
    const std::string& name = *command.value;
    // The value must exist before the question is asked, so a missing value fails with no prompt.
    if (RegQueryValueEx(key.Get(), name.c_str(), nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS) {
      return Fail(NOT_FOUND);
    }
    if (!command.force && !Confirm("Delete the registry value " + DisplayName(name) + " (Yes/No)?")) {
      return Cancelled();
    }
    if (const LONG deleted = RegDeleteValue(key.Get(), name.c_str()); deleted != ERROR_SUCCESS) {
      return Fail(Why(deleted, "Could not delete the value."));
    }
    std::cout << "The operation completed successfully.\n";
    return 0;
  }
  // An empty path addresses the root itself.
  if (command.key.path.empty()) return Fail("A root key cannot be deleted.");
  // The path splits at its last separator: Software\Zol\Old gives parent Software\Zol and name
  // Old, while Software gives an empty parent path (the root) and name Software.
  const std::size_t split = command.key.path.rfind('\\');
  const std::string parentPath = split == std::string::npos ? "" : command.key.path.substr(0, split);
  const std::string name = command.key.path.substr(split == std::string::npos ? 0 : split + 1);
  OpenedKey parent;
  if (const LONG opened = RegOpenKeyEx(command.key.root, parentPath.c_str(), 0, KEY_ALL_ACCESS, parent.Out());
      opened != ERROR_SUCCESS) {
    return Fail(Why(opened, NOT_FOUND));
  }
  OpenedKey probe;
  // Opening the key first means a missing key fails with not found instead of prompting.
  if (RegOpenKeyEx(parent.Get(), name.c_str(), 0, KEY_READ, probe.Out()) != ERROR_SUCCESS) return Fail(NOT_FOUND);
  if (!command.force && !Confirm("Permanently delete the registry key " + command.key.Full() + " (Yes/No)?")) {
    return Cancelled();
  }
  if (const LONG deleted = DeleteTree(parent.Get(), name); deleted != ERROR_SUCCESS) {
    return Fail(Why(deleted, "Could not delete the key " + command.key.Full() + "."));
  }
  std::cout << "The operation completed successfully.\n";
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  // Help and version are recognised only as the first argument.
  const std::vector<std::string> arguments(argv + 1, argv + argc);
  if (!arguments.empty() && (arguments[0] == "--help" || arguments[0] == "-h" || arguments[0] == "/?")) {
    std::cout << Usage();
    return 0;
  }
  if (!arguments.empty() && arguments[0] == "--version") {
    zoltv::PrintVersion("zolreg");
    return 0;
  }
  Command command;
  if (arguments.size() < 2) {
    std::cerr << Usage();
    return Fail("Invalid syntax.");
  }
  // The verb is lowercased, so QUERY and Query work too.
  for (char c : arguments[0]) command.verb += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  if (command.verb != "query" && command.verb != "add" && command.verb != "delete") {
    return Fail("Unknown operation '" + arguments[0] + "'. Type \"zolreg --help\" for usage.");
  }
  if (!ParseKey(arguments[1], command.key)) {
    return Fail("Invalid key name '" + arguments[1] + "' (it starts with HKCU\\ or HKLM\\).");
  }
  std::string error;
  // The switches are parsed from argv index 3, after the program name, verb and key, against the
  // table for this verb.
  if (!zolhost::ParseOptions(argc, argv, 3, Switches(command, command.verb), nullptr, error)) {
    return Fail("Invalid syntax. Type \"zolreg --help\" for usage.");
  }
  if (command.verb == "query") return Query(command);
  if (command.verb == "add") return Add(command);
  return Delete(command);
}
