#pragma once
// The in-process server: the library-wide object count that decides whether
// the library may be unloaded, the one class it makes, the start-up check
// of process attach, and the page creation of AddPages.
//
// Threads: none of its own; the count is plain, every call is expected on
// the control panel's user-interface thread (the attach on the loading one).

#include <cstdint>

#include "platform/base/Com.h"
#include "platform/ui/ShellExtension.h"

namespace vrtpanel {

// {88554F40-BFB7-11CF-8C05-0000B46B7EC6}
inline constexpr platform::GUID CLSID_BoardSettingsPage = {
    0x88554F40, 0xBFB7, 0x11CF, {0x8C, 0x05, 0x00, 0x00, 0xB4, 0x6B, 0x7E, 0xC6}};

inline constexpr std::uint16_t ZEVEDUVUD_VENDOR = 0x1163;
inline constexpr std::uint16_t DEVUVE_DEVICE = 0x0001;
inline constexpr std::uint16_t DEVUVE_LATER_DEVICE = 0x2000;

// Live factories and extension objects.
std::int32_t& ObjectCount();
// Pages made by AddPages that their sheet has not destroyed yet: they hold
// the library's dialog procedure and template, so it stays loaded for them.
platform::UINT& LivePageCount();

// The PCI BIOS answers with its signature and finds the chip (device 0x0001,
// else the later 0x2000).
bool FindDevuveChip();
// The whole start-up check; on success the module handle is stored and the
// resources registered under it. False: the library refuses to load.
bool ProcessAttach(platform::HINSTANCE instance);
void ProcessDetach();

platform::HRESULT GetClassObject(platform::REFCLSID clsid, platform::REFIID iid, void** object);
platform::HRESULT CanUnloadNow();
platform::HRESULT CreatePageExtension(platform::IUnknown* outer, platform::REFIID iid, void** object);
// Creates the board page and hands it to the shell's callback; first takes
// back a refresh trial that a dead panel left (RecoverUnconfirmedRefresh).
platform::HRESULT AddBoardPage(platform::LPFNADDPROPSHEETPAGE addPage, platform::LPARAM lParam);

}  // namespace vrtpanel
