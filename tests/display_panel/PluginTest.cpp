// The real plug-in, loaded as the panel loads it: what it exports, when it
// refuses to load, and one whole refresh trial that runs out on the real
// 15-second period, with the registry seen through zolreg.

#include <gtest/gtest.h>

#include <chrono>
#include <set>
#include <string>

#include "board/Board.h"
#include "platform/base/MessageBox.h"
#include "platform/ui/Module.h"
#include "platform/ui/ShellExtension.h"
#include "tests/display_panel/support/SimulatedDisplay.h"
#include "tests/support/ProgramRun.h"

using namespace platform;
using paneltest::SimulatedDisplay;

namespace {

// {88554F40-BFB7-11CF-8C05-0000B46B7EC6}
constexpr GUID CLSID_BOARD_PAGE = {0x88554F40, 0xBFB7, 0x11CF, {0x8C, 0x05, 0x00, 0x00, 0xB4, 0x6B, 0x7E, 0xC6}};

// What a program prints on standard output.
std::string CommandOutput(const std::string& program, const std::vector<std::string>& arguments) {
  // Returns only the captured standard output of the run.
  return zoltest::RunProgram("", program, arguments, "/dev/null").out;
}

// lParam carries a pointer to the test's vector; returning TRUE accepts every page handed over.
BOOL CollectPage(HPROPSHEETPAGE page, LPARAM lParam) {
  reinterpret_cast<std::vector<HPROPSHEETPAGE>*>(lParam)->push_back(page);
  return TRUE;
}

TEST(PluginTest, ExportsTheThreeEntryPointsAndNothingElse) {
  std::set<std::string> symbols;
  std::string listing = CommandOutput("nm", {"-D", "--defined-only", VRTPANEL_PATH});
  // Only lines that end in a newline are taken; each line's last space-separated word is the
  // symbol name.
  for (std::size_t start = 0, end; (end = listing.find('\n', start)) != std::string::npos; start = end + 1) {
    std::string line = listing.substr(start, end - start);
    symbols.insert(line.substr(line.rfind(' ') + 1));
  }
  // Exact set equality: any extra exported symbol fails the case, as does a missing one.
  EXPECT_EQ(symbols, (std::set<std::string>{"DllCanUnloadNow", "DllGetClassObject", "DllMain"}));
}

TEST(PluginTest, RefusesToLoadWithoutTheChipOrTheDriversEcho) {
  struct Case {
    const char* section;
    const char* key;
    const char* value;
    bool loads;
  } cases[] = {
      {"Board", "PciDevice", "1", true},
      {"Board", "PciDevice", "0x2000", true},  // the later chip, found by the second probe
      {"Board", "PciDevice", "0", false},
      {"Board", "PciDevice", "0x2001", false},
      {"Board", "PciBios", "0", false},
      {"Board", "PciSignature", "0x20494351", false},  // not "PCI "
      {"Display", "Identify", "0", false},
  };
  for (const Case& c : cases) {
    // Each case builds a fresh display with its single key written and the settings reloaded
    // before the load is tried.
    SimulatedDisplay display({{c.section, c.key, c.value}});
    HMODULE module = LoadLibrary(VRTPANEL_PATH);
    EXPECT_EQ(module != nullptr, c.loads) << c.key << "=" << c.value;
    if (!module) {
      // A refused load must report the initialisation failure, not some other error.
      EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_DLL_INIT_FAILED));
      continue;
    }
    FreeLibrary(module);
  }
}

TEST(PluginTest, KeepQuestionRunsOutAfterTheRealFifteenSeconds) {
  SimulatedDisplay display;
  HMODULE module = LoadLibrary(VRTPANEL_PATH);
  ASSERT_NE(module, nullptr);
  auto getClassObject = reinterpret_cast<DllGetClassObjectFunction>(GetProcAddress(module, "DllGetClassObject"));
  auto canUnloadNow = reinterpret_cast<DllCanUnloadNowFunction>(GetProcAddress(module, "DllCanUnloadNow"));
  ASSERT_TRUE(getClassObject && canUnloadNow);
  IClassFactory* factory = nullptr;
  ASSERT_EQ(getClassObject(CLSID_BOARD_PAGE, IID_IClassFactory, reinterpret_cast<void**>(&factory)), S_OK);
  IShellPropSheetExt* extension = nullptr;
  ASSERT_EQ(factory->CreateInstance(nullptr, IID_IShellPropSheetExt, reinterpret_cast<void**>(&extension)), S_OK);
  std::vector<HPROPSHEETPAGE> pages;
  // CollectPage stores each page in pages; the extension and factory are then released while the
  // page keeps the module in use.
  ASSERT_EQ(extension->AddPages(CollectPage, reinterpret_cast<LPARAM>(&pages)), S_OK);
  extension->Release();
  factory->Release();
  EXPECT_EQ(canUnloadNow(), S_FALSE);  // its page is still alive

  PROPSHEETHEADER header;
  // PSH_MODELESS makes PropertySheet return the sheet's window at once, which is why its result is
  // cast to HWND.
  header.dwFlags = PSH_MODELESS;
  header.nPages = 1;
  header.phpage = pages.data();
  HWND sheet = reinterpret_cast<HWND>(PropertySheet(&header));
  ASSERT_NE(sheet, nullptr);
  HWND page = PropertySheetPageWindow(sheet, 0);

  std::vector<std::string> texts;
  // Records every message box. The "Windows has changed" question gets no answer, so it runs out
  // on its own period; any other box is answered Yes if it is a yes/no box (the low four type
  // bits), and OK otherwise.
  SetMessageBoxResponder([&](const MessageBoxRequest& request) {
    texts.push_back(request.text);
    if (request.text.rfind("Windows has changed", 0) == 0) return MessageBoxNoAnswer;
    return (request.type & 0xF) == MB_YESNO ? IDYES : IDOK;
  });
  SendMessage(GetDlgItem(page, 1006), BM_CLICK, 0, 0);
  auto start = std::chrono::steady_clock::now();
  // Apply runs synchronously, so the elapsed time covers the whole trial, including the unanswered
  // question.
  SendMessage(sheet, PSM_PRESSBUTTON, PSBTN_APPLYNOW, 0);
  auto elapsed = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start);
  // Removes the responder so later boxes are not recorded into texts.
  SetMessageBoxResponder({});
  EXPECT_GE(elapsed.count(), 15000);
  ASSERT_EQ(texts.size(), 4u);
  EXPECT_EQ(texts[3], "Windows has restored  your display's original refresh rate.");
  EXPECT_EQ(board::Board::Instance().Display().DriverState().CurrentRefresh(), 0);

  SendMessage(GetDlgItem(page, 1014), BM_CLICK, 0, 0);  // Always Off
  SendMessage(sheet, PSM_PRESSBUTTON, PSBTN_OK, 0);
  // OK closes the sheet and destroys the page, and with it the last hold on the module.
  EXPECT_FALSE(IsWindow(sheet));
  EXPECT_EQ(canUnloadNow(), S_OK);
  FreeLibrary(module);

  // The one-byte value as the registry tool shows it.
  std::string shown = CommandOutput(ZOLREG_PATH, {"query", "HKLM\\SOFTWARE\\Zeveduvud\\BF", "/v", "BilinearFilter"});
  EXPECT_NE(shown.find("BilinearFilter"), std::string::npos) << shown;
  EXPECT_NE(shown.find("REG_SZ"), std::string::npos) << shown;
  EXPECT_NE(shown.find(" 2"), std::string::npos) << shown;
}

}  // namespace
