#pragma once
// The window tree as the layer keeps it. For the layer's own files and its
// presenter only; the system uses the Windows-shaped calls.
//
// Sharing: the tree is owned by the windows' thread. Parent links, rectangles,
// the live set and the pixel pointers are also read by other threads (window
// rectangles, pixels), so the owner changes them under TreeMutex(); other
// threads read them only under it. Everything else is owner-thread only.

#include <atomic>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/ui/Dialog.h"
#include "platform/ui/Menu.h"
#include "platform/ui/Messages.h"
#include "platform/ui/Resources.h"
#include "platform/ui/Window.h"
#include "platform/ui/WindowPixels.h"

namespace platform {

class ThreadQueue;
struct SheetFrame;

struct WindowClassRecord {
  WNDCLASS info;
  std::string name;
  std::string menuName;
};

struct DialogState {
  DLGPROC proc = nullptr;
  LONG_PTR result = 0;
  bool ended = false;
  POINT baseUnits;
  LONG_PTR messageResult = 0;  // DWL_MSGRESULT
  LONG_PTR user = 0;           // DWL_USER
};

}  // namespace platform

struct platform::Window {
  std::uint64_t serial = 0;
  WORD handle16 = 0;  // under TreeMutex(); 0 while the table is full
  std::shared_ptr<WindowClassRecord> windowClass;
  WNDPROC proc = nullptr;
  DWORD style = 0;
  DWORD exStyle = 0;
  std::string text;
  HWND parent = nullptr;  // the parent of a child
  HWND owner = nullptr;   // the owner of a top-level window
  std::vector<HWND> children;  // creation order: tab order, first is GW_CHILD
  RECT rect;  // relative to the parent's client area; screen for top level
  HMENU menu = nullptr;  // top level
  int id = 0;            // child
  HINSTANCE instance = nullptr;
  LONG_PTR userData = 0;
  std::thread::id thread;
  std::shared_ptr<ThreadQueue> queue;
  bool destroying = false;  // WM_DESTROY sent or being sent
  bool gone = false;        // out of the tree; freed when callDepth is 0
  int callDepth = 0;  // procedure calls on the stack; memory goes at 0
  bool minimized = false;
  bool needsPaint = true;
  std::shared_ptr<WindowPixels> pixels;  // under TreeMutex()

  // Control state.
  UINT check = BST_UNCHECKED;     // buttons
  std::vector<int> partEdges;     // status bar
  std::vector<std::string> partTexts;
  HWND buddy = nullptr;           // up-down
  int lower = UD_DEFAULT_LOWER;
  int upper = UD_DEFAULT_UPPER;
  int position = 0;
  HWND upDown = nullptr;          // edit: the up-down it is buddy of
  int anchor = 0;                 // edit: the fixed end of the selection
  int caret = 0;                  // edit: the caret, the moving end
  int firstVisible = 0;           // edit: the first character shown
  bool selecting = false;         // edit: the mouse button went down in it
  HICON icon = nullptr;           // icon statics
  std::vector<std::string> items;  // list and combo boxes
  int selectedItem = -1;
  int topItem = 0;                // list boxes: the first item shown
  bool dropped = false;           // combo boxes: the list is open
  int listHeight = 0;             // combo boxes: the open list's height
  std::unique_ptr<DialogState> dialog;
  SheetFrame* sheet = nullptr;    // property sheet frames
};

namespace platform {

std::mutex& TreeMutex();
// True while the window exists (any thread, caller holds TreeMutex()).
bool IsLiveLocked(HWND window);
// Owner thread: the window if it exists and is not being destroyed.
Window* Live(HWND window);
// Top-level windows of the calling thread, in creation order.
std::vector<HWND> TopLevelWindows();
// Top-level windows of every thread with their queues (any thread).
std::vector<std::pair<HWND, std::shared_ptr<ThreadQueue>>> AllTopLevelQueues();
// The top-level window a window belongs to.
HWND TopLevelOf(HWND window);
// Client rectangle size and the origin of the client area in screen
// coordinates (caller holds TreeMutex()).
void ClientGeometryLocked(const Window* window, int* width, int* height, POINT* origin);
// Frame sizes around the client area for a style (the AdjustWindowRectEx rule).
RECT NonClientInsets(DWORD style, DWORD exStyle, bool hasMenu);
void BumpTreeGeneration();

// The thread's queue, created on first use.
std::shared_ptr<ThreadQueue> CurrentQueue();
void RemoveWindowTimers(HWND window);
void WakeQueue(ThreadQueue& queue);
// Runs one message of a modal loop; false when WM_QUIT was taken (it is
// posted again so the outer loop sees it too).
bool PumpOneModal(HWND dialog);

// Registers the built-in control classes once.
void RegisterControlClasses();
LRESULT StatusBarProc(HWND, UINT, WPARAM, LPARAM);
LRESULT ButtonProc(HWND, UINT, WPARAM, LPARAM);
LRESULT EditProc(HWND, UINT, WPARAM, LPARAM);
LRESULT StaticProc(HWND, UINT, WPARAM, LPARAM);
LRESULT ListBoxProc(HWND, UINT, WPARAM, LPARAM);
LRESULT ComboBoxProc(HWND, UINT, WPARAM, LPARAM);
LRESULT UpDownProc(HWND, UINT, WPARAM, LPARAM);
LRESULT DialogWindowProc(HWND, UINT, WPARAM, LPARAM);
// Notifies the parent with WM_COMMAND (id, code) from a control.
void NotifyParent(HWND control, WORD code);
// Moves an up-down one step (+1 toward upper, -1 toward lower).
void UpDownStep(HWND upDown, int direction);

// The part of an edit's client area that shows text, in client coordinates.
RECT EditTextArea(const Window* edit);
// The width of a text in the control font: the presenter's measure when
// there is one, else the dialog font's average character width.
int ControlTextWidth(const std::string& text);

// The menu bar of a window of that width: where each top-level item lies
// (relative to the bar) and the bar's height. Items wrap onto further rows
// when the window is too narrow for them.
std::vector<RECT> MenuBarItemRects(HMENU menu, int barWidth);
int MenuBarHeight(HMENU menu, int barWidth);
// The height of a window's menu bar at its current width (0 without one).
int WindowMenuBarHeight(HWND window);
// The same, for a window the caller holds TreeMutex() for.
int MenuBarHeightLocked(const Window* window);

// Menus changed in a way a presenter shows (MenuGeneration).
void BumpMenuGeneration();
// Menu mode on that bar ends: the menu is going.
void ForgetMenuModeBar(HMENU menu);

// Property sheet frames: tab titles and the current tab, for the presenter.
int SheetTabs(HWND sheet, std::vector<std::string>* titles);
// Text without the & marks of access keys ("&&" stays one "&").
std::string WithoutAccessMarks(const std::string& text);

}  // namespace platform
