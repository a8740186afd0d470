#pragma once
// Modules and their resources. A program or shared library describes its
// menus (by name), dialog templates (by id), string table and icons (by name)
// as C++ data and registers them under its module handle; the layer borrows
// that data for the life of the process (it is static in practice).

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "platform/base/Types.h"
#include "platform/ui/Window.h"

namespace platform {

// Menu item flags (also the answers of CheckMenuItem and GetMenuState).
inline constexpr UINT MF_BYCOMMAND = 0x0000;
inline constexpr UINT MF_BYPOSITION = 0x0400;
inline constexpr UINT MF_STRING = 0x0000;
inline constexpr UINT MF_ENABLED = 0x0000;
inline constexpr UINT MF_GRAYED = 0x0001;
inline constexpr UINT MF_DISABLED = 0x0002;
inline constexpr UINT MF_UNCHECKED = 0x0000;
inline constexpr UINT MF_CHECKED = 0x0008;
inline constexpr UINT MF_POPUP = 0x0010;
inline constexpr UINT MF_SEPARATOR = 0x0800;
// The item's check mark is a bullet: one choice of a group.
inline constexpr UINT MFT_RADIOCHECK = 0x0200;

// One menu item: a command (text with & access key, id), a popup (text and
// items) or a separator (flags MF_SEPARATOR). Flags may add MF_GRAYED or
// MF_CHECKED as the initial state, and MFT_RADIOCHECK for a bullet.
struct MenuItemTemplate {
  const char* text = nullptr;
  UINT id = 0;
  UINT flags = 0;
  std::vector<MenuItemTemplate> items = {};
};
using MenuTemplate = std::vector<MenuItemTemplate>;

// One control of a dialog template; position and size in dialog units.
// className is "BUTTON", "EDIT", "STATIC" or "msctls_updown32". id -1 (or
// 0xFFFF) is the usual id of controls nobody addresses.
struct DialogItemTemplate {
  const char* className = nullptr;
  const char* text = "";
  int id = -1;
  DWORD style = 0;
  DWORD exStyle = 0;
  int x = 0;
  int y = 0;
  int cx = 0;
  int cy = 0;
};

// Dialog styles.
inline constexpr DWORD DS_SETFONT = 0x40;
inline constexpr DWORD DS_MODALFRAME = 0x80;
inline constexpr DWORD DS_CENTER = 0x0800;

struct DialogTemplate {
  DWORD style = 0;
  DWORD exStyle = 0;
  int x = 0;
  int y = 0;
  int cx = 0;
  int cy = 0;
  const char* caption = "";
  const char* fontName = nullptr;  // null: the system font
  int pointSize = 8;
  std::vector<DialogItemTemplate> items = {};
};

// An icon: width x height pixels of 0xAARRGGBB, or no pixels (the presenter
// then draws a plain stand-in).
struct IconResource {
  int width = 32;
  int height = 32;
  const std::uint32_t* pixels = nullptr;
};

struct ModuleResources {
  std::map<std::string, MenuTemplate> menus;
  std::map<int, DialogTemplate> dialogs;
  std::map<UINT, std::string> strings;
  std::map<std::string, IconResource> icons;
};

// The module of a name, created on first use (a loader calls this for each
// library it loads). The program itself is GetModuleHandle(nullptr).
HMODULE RegisterModule(const char* name);
// Null name: the program. Otherwise a registered module, or null.
HMODULE GetModuleHandle(const char* name);
// Borrows resources for the module; they must outlive its use.
void SetModuleResources(HMODULE module, const ModuleResources* resources);
const ModuleResources* GetModuleResources(HMODULE module);
// The name a module was registered under ("" for the program).
std::string ModuleName(HMODULE module);

// Copies string id of the module's table into buffer: at most size - 1
// characters and a terminator. Returns the characters copied; 0 when the
// string is missing or size is 0 (a missing string leaves an empty buffer).
int LoadString(HINSTANCE instance, UINT id, char* buffer, int size);
// A module's icon by name or integer id; with a null module the standard
// icons (IDI_*). Null when the module has no such icon.
HICON LoadIcon(HINSTANCE instance, const char* name);
// Standard cursors only (null module and IDC_*).
HCURSOR LoadCursor(HINSTANCE instance, const char* name);

// What the presenter draws for an icon or shows for a cursor.
struct Icon {
  std::string name;
  IconResource image;
};
struct Cursor {
  std::string name;
};

// "#123" for an integer resource name, the text otherwise.
std::string ResourceNameString(const char* name);

}  // namespace platform
