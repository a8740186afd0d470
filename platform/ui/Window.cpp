/*
 * Implements the window layer: a class table, the tree of live windows, their creation and
 * teardown, geometry, visibility, focus and activation, and the default window procedure. A window
 * handle is the Window object itself; Live checks it against liveWindows under treeMutex, which
 * also guards the parent links and the 16-bit handle table. Focus, the active window and the list
 * of top-level windows are thread-local, so each thread sees only its own. Creation sends
 * WM_NCCREATE, WM_CREATE, WM_SIZE and WM_MOVE before any show; destruction sends WM_DESTROY down
 * the tree, then WM_NCDESTROY from the leaves up.
 */
#include "platform/ui/Window.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <map>
#include <string>
#include <unordered_map>
#include <unordered_set>

#include "platform/base/Faults.h"
#include "platform/ui/MenuMode.h"
#include "platform/ui/Presenter.h"
#include "platform/ui/WindowTree.h"

namespace platform {
namespace {

// Codes passed to SetLastError when a handle or class lookup fails.
constexpr LONG ERROR_INVALID_WINDOW_HANDLE = 1400;
constexpr LONG ERROR_CLASS_ALREADY_EXISTS = 1410;
constexpr LONG ERROR_CANNOT_FIND_WND_CLASS = 1407;

// Classic frame metrics; AdjustWindowRectEx and the client rectangles both
// come from these, so a round trip is exact.
constexpr int CAPTION_HEIGHT = 19;
constexpr int MENU_HEIGHT = 19;
constexpr int THICK_FRAME = 4;
constexpr int DIALOG_FRAME = 3;
constexpr int THIN_FRAME = 1;
constexpr int CLIENT_EDGE = 2;

// Guards liveWindows, the 16-bit handle table and its counter, and the parent and children links;
// geometry helpers named ...Locked expect it to be held.
std::mutex treeMutex;
// Membership here is what makes a handle live; Unlink removes the window before the object can be
// deleted.
std::unordered_set<const Window*> liveWindows;
// The 16-bit handles of the live windows. A freed handle is taken again
// only after the counter has gone round, so a stale handle kept by a caller
// most likely names no window rather than a newer one.
std::unordered_map<WORD, Window*> windowsByHandle16;
// Starts at 1 because 0 is the answer for no handle.
WORD nextHandle16 = 1;
// Bumped on changes to the tree, styles, geometry, text, focus and the cursor count, so a reader
// can compare two values to see that something changed.
std::atomic<std::uint64_t> treeGeneration{1};
std::atomic<std::uint64_t> nextSerial{1};
// The virtual screen, 1024 x 768 until SetVirtualScreenSize changes it.
std::atomic<int> screenWidth{1024};
std::atomic<int> screenHeight{768};
std::atomic<int> cursorCount{0};
std::atomic<HCURSOR> currentCursor{nullptr};

// Per thread: a thread's focus and active window are only ever its own windows.
thread_local HWND focusWindow = nullptr;
thread_local HWND activeWindow = nullptr;
// This thread's top-level windows in creation order; ChooseActiveAfter searches it from the newest
// end.
thread_local std::vector<HWND> topLevels;

// The default procedure's watch on Alt and F10: each selects the menu bar
// when it is let go with no other key pressed since it went down.
thread_local bool altAlone = false;
thread_local bool f10Alone = false;

// Class names are matched case-insensitively by keying the class table on this lower-case form; a
// null name becomes "".
std::string Lower(const char* text) {
  std::string out = text ? text : "";
  for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return out;
}

// Atoms are handed out from 0xC000 upward and never reused, even after UnregisterClass.
struct ClassTable {
  std::mutex mutex;
  std::map<std::string, std::shared_ptr<WindowClassRecord>> classes;
  ATOM nextAtom = 0xC000;
};
ClassTable& Classes() {
  static ClassTable table;
  return table;
}

// Registers the built-in control classes before each lookup, so "BUTTON" and the rest are found
// without any earlier setup.
std::shared_ptr<WindowClassRecord> FindClass(const char* name) {
  RegisterControlClasses();
  ClassTable& table = Classes();
  std::lock_guard<std::mutex> lock(table.mutex);
  auto it = table.classes.find(Lower(name));
  return it == table.classes.end() ? nullptr : it->second;
}

POINT ScreenOriginOfClientLocked(const Window* w);

// A window's rect is relative to its parent's client origin, so the screen rectangle adds the
// parent's client origin, which recurses up to the top-level window.
RECT ScreenRectLocked(const Window* w) {
  RECT r = w->rect;
  if (w->parent) {
    POINT o = ScreenOriginOfClientLocked(w->parent);
    r.left += o.x;
    r.right += o.x;
    r.top += o.y;
    r.bottom += o.y;
  }
  return r;
}

bool HasMenuBar(const Window* w) { return !(w->style & WS_CHILD) && w->menu != nullptr; }

// The frame around the client area as the window stands: its menu bar may
// take more than one row when the window is narrow.
RECT WindowInsetsLocked(const Window* w) {
  // Menu rows come from the live width rather than the fixed MENU_HEIGHT, so a narrow window with
  // a wrapped bar gets a taller top inset.
  RECT in = NonClientInsets(w->style, w->exStyle, false);
  in.top += MenuBarHeightLocked(w);
  return in;
}

POINT ScreenOriginOfClientLocked(const Window* w) {
  RECT r = ScreenRectLocked(w);
  RECT in = WindowInsetsLocked(w);
  return POINT{r.left + in.left, r.top + in.top};
}

// Example: a 100 x 50 window with WS_CAPTION and WS_THICKFRAME has insets 4, 23, 4, 4, giving a 92
// x 23 client area; a window smaller than its frame gets 0 rather than a negative size.
void ClientSizeLocked(const Window* w, int* width, int* height) {
  RECT in = WindowInsetsLocked(w);
  *width = std::max<LONG>(0, (w->rect.right - w->rect.left) - in.left - in.right);
  *height = std::max<LONG>(0, (w->rect.bottom - w->rect.top) - in.top - in.bottom);
}

LRESULT Send(HWND w, UINT m, WPARAM wp, LPARAM lp) { return SendMessage(w, m, wp, lp); }

// Acts only when the window leaving was the active one. A visible owner is preferred; otherwise
// the newest visible, enabled top-level window of this thread; otherwise nothing is active.
void ChooseActiveAfter(HWND leaving) {
  if (activeWindow != leaving) return;
  activeWindow = nullptr;
  Window* w = Live(leaving);
  HWND next = w ? w->owner : nullptr;
  if (next && IsWindowVisible(next)) {
    activeWindow = next;
    return;
  }
  for (auto it = topLevels.rbegin(); it != topLevels.rend(); ++it) {
    if (*it != leaving && IsWindowVisible(*it) && IsWindowEnabled(*it)) {
      activeWindow = *it;
      return;
    }
  }
}

// WM_DESTROY goes to a parent before its children. The destroying flag stops a second pass when a
// handler destroys the same window, and the children are copied because handlers may change the
// list.
void SendDestroy(HWND h) {
  Window* w = Live(h);
  if (!w || w->destroying) return;
  w->destroying = true;
  Send(h, WM_DESTROY, 0, 0);
  std::vector<HWND> children = w->children;
  for (HWND c : children) SendDestroy(c);
}

// Children are unlinked first, so WM_NCDESTROY reaches the deepest windows before their parents.
// Timers, menu mode, presenter state, focus and activation are dropped before the window leaves
// the live set.
void Unlink(HWND h) {
  Window* w = Live(h);
  if (!w) return;
  std::vector<HWND> children = w->children;
  for (HWND c : children) Unlink(c);
  Send(h, WM_NCDESTROY, 0, 0);
  RemoveWindowTimers(h);
  EndMenuModeOf(h);
  if (Presenter* p = GetPresenter()) p->Forget(h);
  if (focusWindow == h) focusWindow = nullptr;
  if (activeWindow == h) activeWindow = nullptr;
  HMENU menu = nullptr;
  {
    std::lock_guard<std::mutex> lock(treeMutex);
    if (w->parent) {
      auto& siblings = w->parent->children;
      siblings.erase(std::remove(siblings.begin(), siblings.end(), h), siblings.end());
    }
    liveWindows.erase(w);
    if (w->handle16 != 0) windowsByHandle16.erase(w->handle16);
    w->gone = true;
    // Only a top-level window owns its menu; a child's menu argument went into its id. The menu is
    // destroyed after the lock is released.
    if (!(w->style & WS_CHILD)) menu = w->menu;
    w->menu = nullptr;
  }
  topLevels.erase(std::remove(topLevels.begin(), topLevels.end(), h), topLevels.end());
  if (menu) DestroyMenu(menu);
  BumpTreeGeneration();
  // A window still inside a call (callDepth above 0) is only marked gone; the caller that holds
  // the depth frees it.
  if (w->callDepth == 0) delete w;
}

// A free 16-bit handle for the window, or 0 when all 65535 are taken.
WORD TakeHandle16Locked(Window* window) {
  for (int tries = 0; tries < 0xFFFF; ++tries) {
    const WORD handle = nextHandle16;
    nextHandle16 = nextHandle16 == 0xFFFF ? 1 : static_cast<WORD>(nextHandle16 + 1);
    if (windowsByHandle16.emplace(handle, window).second) return handle;
  }
  return 0;
}

}  // namespace

// ---- shared with the layer's other files ----

std::mutex& TreeMutex() { return treeMutex; }

bool IsLiveLocked(HWND window) { return window && liveWindows.count(window) != 0; }

// The lock is held only for the lookup; the result can stop being live as soon as a message
// handler destroys the window.
Window* Live(HWND window) {
  if (!window) return nullptr;
  std::lock_guard<std::mutex> lock(treeMutex);
  return liveWindows.count(window) ? window : nullptr;
}

// A copy, so callers may create or destroy windows while walking it.
std::vector<HWND> TopLevelWindows() { return topLevels; }

// Unlike TopLevelWindows, this covers the windows of every thread, each with the queue of the
// thread that created it.
std::vector<std::pair<HWND, std::shared_ptr<ThreadQueue>>> AllTopLevelQueues() {
  std::vector<std::pair<HWND, std::shared_ptr<ThreadQueue>>> out;
  std::lock_guard<std::mutex> lock(treeMutex);
  for (const Window* w : liveWindows) {
    // Only children have a parent; the link is guarded by the tree lock.
    if (!w->parent) out.emplace_back(const_cast<Window*>(w), w->queue);
  }
  return out;
}

HWND TopLevelOf(HWND window) {
  Window* w = Live(window);
  while (w && (w->style & WS_CHILD) && w->parent) w = w->parent;
  return w;
}

void ClientGeometryLocked(const Window* window, int* width, int* height, POINT* origin) {
  ClientSizeLocked(window, width, height);
  if (origin) *origin = ScreenOriginOfClientLocked(window);
}

RECT NonClientInsets(DWORD style, DWORD exStyle, bool hasMenu) {
  // Example: WS_POPUP | WS_DLGFRAME without WS_BORDER gets the 3-pixel dialog frame and no
  // caption, since WS_CAPTION counts only when both its bits are set.
  bool dialogFrame = (exStyle & WS_EX_DLGMODALFRAME) || ((style & WS_DLGFRAME) && !(style & WS_BORDER));
  // A thick frame needs WS_THICKFRAME and a style that is not WS_DLGFRAME alone; it takes
  // precedence over the dialog frame, which takes precedence over the thin one.
  bool thickFrame = (style & WS_THICKFRAME) && (style & (WS_DLGFRAME | WS_BORDER)) != WS_DLGFRAME;
  // An overlapped window, one with neither WS_CHILD nor WS_POPUP, always gets at least the thin
  // frame.
  bool thinFrame = (style & WS_BORDER) || !(style & (WS_CHILD | WS_POPUP));
  int frame = thickFrame ? THICK_FRAME : dialogFrame ? DIALOG_FRAME : thinFrame ? THIN_FRAME : 0;
  int edge = (exStyle & WS_EX_CLIENTEDGE) ? CLIENT_EDGE : 0;
  RECT r;
  r.left = r.right = r.bottom = frame + edge;
  r.top = frame + edge + ((style & WS_CAPTION) == WS_CAPTION ? CAPTION_HEIGHT : 0) +
          (hasMenu ? MENU_HEIGHT : 0);
  return r;
}

int MenuBarHeightLocked(const Window* w) {
  if (!HasMenuBar(w)) return 0;
  // The bar lies inside the outer frame and above the client edge.
  RECT frame = NonClientInsets(w->style, w->exStyle & ~WS_EX_CLIENTEDGE, false);
  int barWidth = (w->rect.right - w->rect.left) - frame.left - frame.right;
  return MenuBarHeight(w->menu, barWidth);
}

// Relaxed ordering: the counter only signals that a change happened and orders no other data.
void BumpTreeGeneration() { treeGeneration.fetch_add(1, std::memory_order_relaxed); }
std::uint64_t TreeGeneration() { return treeGeneration.load(std::memory_order_relaxed); }

// Removes each & access mark: "&File" gives "File", "a&&b" gives "a&b", and a trailing & is
// dropped.
std::string WithoutAccessMarks(const std::string& text) {
  std::string out;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '&' && i + 1 < text.size()) ++i;
    else if (text[i] == '&') continue;
    out += text[i];
  }
  return out;
}

// ---- classes ----

ATOM RegisterClass(const WNDCLASS* windowClass) {
  // CallFails lets tests make registration fail on purpose.
  if (!windowClass || !windowClass->lpszClassName || CallFails("RegisterClass")) return 0;
  auto record = std::make_shared<WindowClassRecord>();
  record->info = *windowClass;
  record->name = windowClass->lpszClassName;
  if (windowClass->lpszMenuName) {
    record->menuName = IS_INTRESOURCE(windowClass->lpszMenuName)
                           ? ResourceNameString(windowClass->lpszMenuName)
                           : std::string(windowClass->lpszMenuName);
  }
  // The record keeps its own copies of the names, so it holds no pointer into the caller's
  // strings; GetClassInfo points the fields back at those copies.
  record->info.lpszClassName = nullptr;
  record->info.lpszMenuName = nullptr;
  ClassTable& table = Classes();
  std::lock_guard<std::mutex> lock(table.mutex);
  auto [it, inserted] = table.classes.emplace(Lower(record->name.c_str()), record);
  // A name already present in any case, such as "Edit" against "EDIT", fails and keeps the first
  // registration.
  if (!inserted) {
    SetLastError(ERROR_CLASS_ALREADY_EXISTS);
    return 0;
  }
  return table.nextAtom++;
}

BOOL UnregisterClass(const char* className, HINSTANCE) {
  ClassTable& table = Classes();
  std::lock_guard<std::mutex> lock(table.mutex);
  // Windows hold their class record through a shared pointer, so windows created earlier keep
  // working after their class is removed.
  return table.classes.erase(Lower(className)) ? TRUE : FALSE;
}

BOOL GetClassInfo(HINSTANCE, const char* className, WNDCLASS* windowClass) {
  auto record = FindClass(className);
  if (!record) return FALSE;
  if (windowClass) {
    *windowClass = record->info;
    windowClass->lpszClassName = record->name.c_str();
    windowClass->lpszMenuName = record->menuName.empty() ? nullptr : record->menuName.c_str();
  }
  return TRUE;
}

// ---- creation and destruction ----

HWND CreateWindowEx(DWORD exStyle, const char* className, const char* windowName, DWORD style,
                    int x, int y, int width, int height, HWND parent, HMENU menu,
                    HINSTANCE instance, void* creationData) {
  // Tests may fail all creations, or only those of one class
  // ("CreateWindowEx:myVideo"), to reach a caller's failure path.
  if (CallFails("CreateWindowEx") ||
      (className != nullptr && CallFails(std::string("CreateWindowEx:") + className)))
    return nullptr;
  // The class check runs before any object is made, so a failed lookup leaves nothing behind.
  auto record = FindClass(className);
  if (!record) {
    SetLastError(ERROR_CANNOT_FIND_WND_CLASS);
    return nullptr;
  }
  bool child = (style & WS_CHILD) != 0;
  // Only a child needs a live parent; for a top-level window the parent argument becomes the
  // owner, taken as its top-level window.
  if (child && !Live(parent)) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return nullptr;
  }
  // CW_USEDEFAULT in x sets both x and y to 20; in width it sets the size to 640 x 480.
  if (x == CW_USEDEFAULT) x = y = 20;
  if (width == CW_USEDEFAULT) width = 640, height = 480;

  auto* w = new Window;
  w->serial = nextSerial.fetch_add(1);
  w->windowClass = record;
  w->proc = record->info.lpfnWndProc;
  // WS_VISIBLE is held back so that the window is shown only at the end, after it has handled
  // WM_CREATE, WM_SIZE and WM_MOVE.
  w->style = style & ~WS_VISIBLE;
  w->exStyle = exStyle;
  w->text = windowName ? windowName : "";
  w->instance = instance;
  w->thread = std::this_thread::get_id();
  w->queue = CurrentQueue();
  w->rect = RECT{x, y, x + std::max(0, width), y + std::max(0, height)};
  if (child) {
    // For a child the menu argument is its control id, as GetDlgCtrlID and GWL_ID report it.
    w->id = static_cast<int>(reinterpret_cast<std::uintptr_t>(menu));
  } else {
    w->owner = TopLevelOf(parent);
    w->menu = menu;
    // A class menu is loaded only when no menu is passed, from the class's module or else the
    // creating module.
    if (!menu && !record->menuName.empty()) {
      w->menu = LoadMenu(record->info.hInstance ? record->info.hInstance : instance,
                         record->menuName.c_str());
    }
  }
  {
    std::lock_guard<std::mutex> lock(treeMutex);
    liveWindows.insert(w);
    // Gets 0 when all 65535 handles are taken; the window still works, but WOWHandle16 then gives
    // 0.
    w->handle16 = TakeHandle16Locked(w);
    if (child) {
      w->parent = parent;
      parent->children.push_back(w);
    }
  }
  if (!child) topLevels.push_back(w);
  BumpTreeGeneration();

  CREATESTRUCT cs;
  cs.lpCreateParams = creationData;
  cs.hInstance = instance;
  cs.hMenu = menu;
  cs.hwndParent = parent;
  cs.cx = width;
  cs.cy = height;
  cs.x = x;
  cs.y = y;
  cs.style = static_cast<LONG>(style);
  cs.lpszName = windowName;
  cs.lpszClass = className;
  cs.dwExStyle = exStyle;
  LPARAM csParam = reinterpret_cast<LPARAM>(&cs);
  // A procedure refuses creation by returning FALSE from WM_NCCREATE or -1 from WM_CREATE; the
  // half-made window then goes through the normal destruction path.
  if (!Send(w, WM_NCCREATE, 0, csParam) || Send(w, WM_CREATE, 0, csParam) == -1) {
    DestroyWindow(w);
    return nullptr;
  }
  if (!Live(w)) return nullptr;  // the procedure destroyed it during creation
  RECT client;
  GetClientRect(w, &client);
  Send(w, WM_SIZE, SIZE_RESTORED, MAKELPARAM(WORD(client.right), WORD(client.bottom)));
  {
    POINT origin{0, 0};
    ClientToScreen(w, &origin);
    // WM_MOVE reports a child's client origin in its parent's client coordinates and a top-level's
    // in screen coordinates.
    if (child) ScreenToClient(parent, &origin);
    if (Live(w)) Send(w, WM_MOVE, 0, MAKELPARAM(WORD(origin.x), WORD(origin.y)));
  }
  if ((style & WS_VISIBLE) && Live(w)) ShowWindow(w, SW_SHOW);
  // Null if the window destroyed itself while being shown.
  return Live(w);
}

BOOL DestroyWindow(HWND window) {
  Window* w = Live(window);
  // Only the creating thread may destroy a window, and a window already being destroyed is
  // refused, so a WM_DESTROY handler's own call fails instead of nesting.
  if (!w || w->destroying || w->thread != std::this_thread::get_id()) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return FALSE;
  }
  std::vector<HWND> owned;
  // Owned top-level windows are destroyed first, since their owner link would otherwise point at a
  // freed window.
  for (HWND t : topLevels) {
    if (t != window && t->owner == window) owned.push_back(t);
  }
  for (HWND t : owned) DestroyWindow(t);
  if (w->style & WS_VISIBLE) {
    w->style &= ~WS_VISIBLE;
    BumpTreeGeneration();
  }
  if (focusWindow && (focusWindow == window || IsChild(window, focusWindow))) focusWindow = nullptr;
  ChooseActiveAfter(window);
  // Unlink then only marks this window gone and does not delete it; the matching decrement below
  // frees it once no other call holds it.
  ++w->callDepth;  // keeps the memory while the tree below goes
  SendDestroy(window);
  Unlink(window);
  if (--w->callDepth == 0 && w->gone) delete w;
  return TRUE;
}

BOOL IsWindow(HWND window) {
  std::lock_guard<std::mutex> lock(treeMutex);
  return IsLiveLocked(window) ? TRUE : FALSE;
}

// Only window handles have 16-bit forms here; other types give 0.
WORD WOWHandle16(HWND window, WOW_HANDLE_TYPE type) {
  if (type != WOW_TYPE_HWND) return 0;
  std::lock_guard<std::mutex> lock(treeMutex);
  return IsLiveLocked(window) ? window->handle16 : 0;
}

HWND WOWHandle32(WORD handle, WOW_HANDLE_TYPE type) {
  if (type != WOW_TYPE_HWND || handle == 0) return nullptr;
  std::lock_guard<std::mutex> lock(treeMutex);
  const auto found = windowsByHandle16.find(handle);
  // A handle freed by Unlink is no longer in the map, so a stale value gives null unless it has
  // been handed out again.
  return found != windowsByHandle16.end() ? found->second : nullptr;
}

BOOL IsChild(HWND parent, HWND window) {
  std::lock_guard<std::mutex> lock(treeMutex);
  if (!IsLiveLocked(parent) || !IsLiveLocked(window)) return FALSE;
  // Walks up only through windows with WS_CHILD, so an owned top-level window is never a child of
  // its owner, and a window is not its own child.
  for (Window* w = window; w && (w->style & WS_CHILD); w = w->parent) {
    if (w->parent == parent) return TRUE;
  }
  return FALSE;
}

HWND GetParent(HWND window) {
  Window* w = Live(window);
  if (!w) return nullptr;
  // A child reports its parent, a top-level window its owner.
  return (w->style & WS_CHILD) ? w->parent : w->owner;
}

HWND GetWindow(HWND window, UINT relation) {
  Window* w = Live(window);
  if (!w) return nullptr;
  if (relation == GW_CHILD) return w->children.empty() ? nullptr : w->children.front();
  if (relation == GW_OWNER) return w->owner;
  // Siblings of a top-level window are this thread's top-level windows in creation order; children
  // are in creation order too.
  const std::vector<HWND>& siblings = w->parent ? w->parent->children : topLevels;
  auto it = std::find(siblings.begin(), siblings.end(), window);
  if (it == siblings.end()) return nullptr;
  if (relation == GW_HWNDNEXT) return (it + 1 == siblings.end()) ? nullptr : *(it + 1);
  if (relation == GW_HWNDPREV) return it == siblings.begin() ? nullptr : *(it - 1);
  return nullptr;
}

// ---- visibility, state ----

BOOL ShowWindow(HWND window, int command) {
  Window* w = Live(window);
  if (!w) return FALSE;
  // The answer is whether the window was visible before the call, as ShowWindow's result.
  bool wasVisible = (w->style & WS_VISIBLE) != 0;
  bool topLevel = !(w->style & WS_CHILD);
  if (command == SW_HIDE) {
    if (!wasVisible) return FALSE;
    Send(window, WM_SHOWWINDOW, FALSE, 0);
    // The WM_SHOWWINDOW handler may destroy the window, so it is checked again before its fields
    // are touched.
    if (!Live(window)) return TRUE;
    w->style &= ~WS_VISIBLE;
    EndMenuModeOf(window);
    if (focusWindow && (focusWindow == window || IsChild(window, focusWindow))) focusWindow = nullptr;
    ChooseActiveAfter(window);
    BumpTreeGeneration();
    return TRUE;
  }
  if (!wasVisible) {
    Send(window, WM_SHOWWINDOW, TRUE, 0);
    if (!Live(window)) return FALSE;
    w->style |= WS_VISIBLE;
    // A newly shown window waits for a WM_PAINT, which UpdateWindow sends only while this flag is
    // set.
    w->needsPaint = true;
  }
  bool minimize = command == SW_MINIMIZE || command == SW_SHOWMINIMIZED ||
                  command == SW_SHOWMINNOACTIVE;
  if (minimize && !w->minimized) {
    w->minimized = true;
    w->style |= WS_MINIMIZE;
    Send(window, WM_SIZE, SIZE_MINIMIZED, 0);
  } else if (!minimize && w->minimized && (command == SW_RESTORE || command == SW_SHOWNORMAL)) {
    w->minimized = false;
    w->style &= ~WS_MINIMIZE;
    RECT client;
    GetClientRect(window, &client);
    Send(window, WM_SIZE, SIZE_RESTORED, MAKELPARAM(WORD(client.right), WORD(client.bottom)));
  }
  // Only a top-level window is activated, and never by a minimizing or a no-activate command.
  bool activate = topLevel && !minimize && command != SW_SHOWNA && command != SW_SHOWNOACTIVATE;
  if (activate && Live(window)) SetActiveWindow(window);
  BumpTreeGeneration();
  return wasVisible ? TRUE : FALSE;
}

BOOL UpdateWindow(HWND window) {
  Window* w = Live(window);
  if (!w) return FALSE;
  if ((w->style & WS_VISIBLE) && w->needsPaint) Send(window, WM_PAINT, 0, 0);
  return TRUE;
}

BOOL IsWindowVisible(HWND window) {
  // A window counts as visible only if it and every ancestor through the child chain have
  // WS_VISIBLE; the final check makes a null or dead handle FALSE.
  for (Window* w = Live(window); w; w = (w->style & WS_CHILD) ? w->parent : nullptr) {
    if (!(w->style & WS_VISIBLE)) return FALSE;
  }
  return Live(window) ? TRUE : FALSE;
}

BOOL IsIconic(HWND window) {
  Window* w = Live(window);
  return w && w->minimized ? TRUE : FALSE;
}

BOOL EnableWindow(HWND window, BOOL enable) {
  Window* w = Live(window);
  if (!w) return FALSE;
  bool wasDisabled = (w->style & WS_DISABLED) != 0;
  if (enable) w->style &= ~WS_DISABLED;
  else w->style |= WS_DISABLED;
  // Returns the previous disabled state. Example: disabling an enabled window gives FALSE and
  // sends WM_ENABLE; disabling it again changes nothing, sends nothing and gives TRUE.
  if (wasDisabled == !enable) return wasDisabled ? TRUE : FALSE;
  if (!enable) EndMenuModeOf(window);
  // A disabled window cannot keep the keyboard, nor can any child of it.
  if (!enable && focusWindow && (focusWindow == window || IsChild(window, focusWindow))) {
    focusWindow = nullptr;
  }
  BumpTreeGeneration();
  Send(window, WM_ENABLE, enable ? TRUE : FALSE, 0);
  return wasDisabled ? TRUE : FALSE;
}

BOOL IsWindowEnabled(HWND window) {
  Window* w = Live(window);
  return w && !(w->style & WS_DISABLED) ? TRUE : FALSE;
}

// ---- geometry ----

BOOL GetWindowRect(HWND window, RECT* rect) {
  std::lock_guard<std::mutex> lock(treeMutex);
  if (!IsLiveLocked(window) || !rect) return FALSE;
  *rect = ScreenRectLocked(window);
  return TRUE;
}

BOOL GetClientRect(HWND window, RECT* rect) {
  std::lock_guard<std::mutex> lock(treeMutex);
  if (!IsLiveLocked(window) || !rect) return FALSE;
  int width = 0, height = 0;
  ClientSizeLocked(window, &width, &height);
  *rect = RECT{0, 0, width, height};
  return TRUE;
}

BOOL ClientToScreen(HWND window, POINT* point) {
  std::lock_guard<std::mutex> lock(treeMutex);
  if (!IsLiveLocked(window) || !point) return FALSE;
  POINT o = ScreenOriginOfClientLocked(window);
  point->x += o.x;
  point->y += o.y;
  return TRUE;
}

BOOL ScreenToClient(HWND window, POINT* point) {
  std::lock_guard<std::mutex> lock(treeMutex);
  if (!IsLiveLocked(window) || !point) return FALSE;
  POINT o = ScreenOriginOfClientLocked(window);
  point->x -= o.x;
  point->y -= o.y;
  return TRUE;
}

BOOL MoveWindow(HWND window, int x, int y, int width, int height, BOOL) {
  // The repaint flag has no effect here; the move and resize go through SetWindowPos.
  return SetWindowPos(window, nullptr, x, y, width, height, SWP_NOZORDER);
}

// The insert-after window is ignored, so z-order never changes here.
BOOL SetWindowPos(HWND window, HWND, int x, int y, int width, int height, UINT flags) {
  Window* w = Live(window);
  if (!w) return FALSE;
  RECT before = w->rect;
  RECT after = before;
  // A move keeps the old size; a resize that follows keeps the new position, so both flags clear
  // gives a move and resize together.
  if (!(flags & SWP_NOMOVE)) {
    after.right = x + (before.right - before.left);
    after.bottom = y + (before.bottom - before.top);
    after.left = x;
    after.top = y;
  }
  if (!(flags & SWP_NOSIZE)) {
    after.right = after.left + std::max(0, width);
    after.bottom = after.top + std::max(0, height);
  }
  int oldWidth = 0, oldHeight = 0, newWidth = 0, newHeight = 0;
  {
    std::lock_guard<std::mutex> lock(treeMutex);
    // The client size is measured before and after under one lock, so WM_SIZE is sent only when
    // the client area really changed, not merely the outer rectangle.
    ClientSizeLocked(w, &oldWidth, &oldHeight);
    w->rect = after;
    ClientSizeLocked(w, &newWidth, &newHeight);
  }
  bool moved = after.left != before.left || after.top != before.top;
  bool sized = newWidth != oldWidth || newHeight != oldHeight;
  if (sized) {
    COLORREF fill = BrushColor(w->windowClass->info.hbrBackground);
    std::shared_ptr<WindowPixels> pixels = FindWindowPixels(window);
    if (pixels) {
      pixels->Resize(newWidth, newHeight,
                     ((fill & 0xFF) << 16) | (fill & 0xFF00) | ((fill >> 16) & 0xFF));
    }
  }
  // These flags set the style bit directly, with no WM_SHOWWINDOW and no change of focus or
  // activation.
  if (flags & SWP_SHOWWINDOW) w->style |= WS_VISIBLE;
  if (flags & SWP_HIDEWINDOW) w->style &= ~WS_VISIBLE;
  if (moved || sized || (flags & (SWP_SHOWWINDOW | SWP_HIDEWINDOW))) BumpTreeGeneration();
  if (moved) {
    POINT origin{0, 0};
    ClientToScreen(window, &origin);
    if (w->style & WS_CHILD) ScreenToClient(w->parent, &origin);
    Send(window, WM_MOVE, 0, MAKELPARAM(WORD(origin.x), WORD(origin.y)));
  }
  if (sized && Live(window)) {
    w->needsPaint = true;
    Send(window, WM_SIZE, w->minimized ? SIZE_MINIMIZED : SIZE_RESTORED,
         MAKELPARAM(WORD(newWidth), WORD(newHeight)));
  }
  return TRUE;
}

BOOL AdjustWindowRectEx(RECT* rect, DWORD style, BOOL hasMenu, DWORD exStyle) {
  if (!rect) return FALSE;
  // A child never has a menu bar, so hasMenu is dropped for it. Example: client {0, 0, 100, 50}
  // with WS_CAPTION and WS_THICKFRAME becomes {-4, -23, 104, 54}.
  RECT in = NonClientInsets(style, exStyle, hasMenu && !(style & WS_CHILD));
  rect->left -= in.left;
  rect->top -= in.top;
  rect->right += in.right;
  rect->bottom += in.bottom;
  return TRUE;
}

int GetSystemMetrics(int index) {
  switch (index) {
    case SM_CXSCREEN: return screenWidth.load();
    case SM_CYSCREEN: return screenHeight.load();
    case SM_CYCAPTION: return CAPTION_HEIGHT;
    case SM_CXBORDER:
    case SM_CYBORDER: return THIN_FRAME;
    case SM_CXDLGFRAME:
    case SM_CYDLGFRAME: return DIALOG_FRAME;
    case SM_CYMENU: return MENU_HEIGHT;
    case SM_CXFRAME:
    case SM_CYFRAME: return THICK_FRAME;
    case SM_CXEDGE:
    case SM_CYEDGE: return CLIENT_EDGE;
    // Any metric not listed is 0.
    default: return 0;
  }
}

void SetVirtualScreenSize(int width, int height) {
  screenWidth = width;
  screenHeight = height;
  BumpTreeGeneration();
}

// ---- per-window data ----

LONG_PTR GetWindowLong(HWND window, int index) {
  Window* w = Live(window);
  if (!w) return 0;
  switch (index) {
    // The DWL_ entries exist only for dialog windows; for other windows they read as 0.
    case GWL_USERDATA: return w->userData;
    case GWL_STYLE: return static_cast<LONG_PTR>(w->style);
    case GWL_EXSTYLE: return static_cast<LONG_PTR>(w->exStyle);
    case GWL_ID: return w->id;
    case GWL_WNDPROC: return reinterpret_cast<LONG_PTR>(w->proc);
    case GWL_HINSTANCE: return reinterpret_cast<LONG_PTR>(w->instance);
    case DWL_MSGRESULT: return w->dialog ? w->dialog->messageResult : 0;
    case DWL_USER: return w->dialog ? w->dialog->user : 0;
    default: return 0;
  }
}

LONG_PTR SetWindowLong(HWND window, int index, LONG_PTR value) {
  Window* w = Live(window);
  if (!w) return 0;
  // The old value is read first so it can be returned. GWL_HINSTANCE can be read but not set: like
  // any unknown index, setting it returns 0 and changes nothing.
  LONG_PTR previous = GetWindowLong(window, index);
  switch (index) {
    case GWL_USERDATA: w->userData = value; break;
    case GWL_STYLE: w->style = static_cast<DWORD>(value); BumpTreeGeneration(); break;
    case GWL_EXSTYLE: w->exStyle = static_cast<DWORD>(value); BumpTreeGeneration(); break;
    case GWL_ID: w->id = static_cast<int>(value); break;
    case GWL_WNDPROC: w->proc = reinterpret_cast<WNDPROC>(value); break;
    case DWL_MSGRESULT: if (w->dialog) w->dialog->messageResult = value; break;
    case DWL_USER: if (w->dialog) w->dialog->user = value; break;
    default: return 0;
  }
  return previous;
}

BOOL SetWindowText(HWND window, const char* text) {
  // Goes through WM_SETTEXT, so a window procedure can take or refuse the text; null is sent as
  // "".
  return Send(window, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(text ? text : "")) ? TRUE : FALSE;
}

int GetWindowText(HWND window, char* buffer, int size) {
  if (!buffer || size <= 0) return 0;
  buffer[0] = '\0';
  // The window answers WM_GETTEXT; DefWindowProc copies at most size - 1 characters, and the
  // buffer is emptied first in case the procedure writes nothing.
  return static_cast<int>(Send(window, WM_GETTEXT, static_cast<WPARAM>(size),
                               reinterpret_cast<LPARAM>(buffer)));
}

int GetWindowTextLength(HWND window) {
  return static_cast<int>(Send(window, WM_GETTEXTLENGTH, 0, 0));
}

int GetClassName(HWND window, char* buffer, int size) {
  Window* w = Live(window);
  if (!w || !buffer || size <= 0) return 0;
  // The name as registered, in its original case, truncated to size - 1 characters.
  std::size_t n = std::min<std::size_t>(w->windowClass->name.size(), size - 1);
  std::memcpy(buffer, w->windowClass->name.data(), n);
  buffer[n] = '\0';
  return static_cast<int>(n);
}

int GetDlgCtrlID(HWND window) {
  Window* w = Live(window);
  // A top-level window's id field holds no control id, so it reports 0.
  return w && (w->style & WS_CHILD) ? w->id : 0;
}

// ---- focus and activation ----

HWND SetFocus(HWND window) {
  HWND previous = focusWindow;
  // A dead window, or a window or top-level window that is disabled, gets null and the focus
  // stays; null clears the focus.
  if (window && !Live(window)) return nullptr;
  if (window == previous) return previous;
  if (window && (!IsWindowEnabled(window) || !IsWindowEnabled(TopLevelOf(window)))) return nullptr;
  // Focusing a window of another top-level makes that one active, closing the menu mode of the one
  // before.
  if (window && TopLevelOf(window) != activeWindow) {
    EndMenuModeOf(activeWindow);  // menus close with their window's activation
    activeWindow = TopLevelOf(window);  // the focus brings its window forward
  }
  // The focus is set before WM_KILLFOCUS goes out, so the losing window already sees the new
  // owner.
  focusWindow = window;
  if (previous && Live(previous)) Send(previous, WM_KILLFOCUS, reinterpret_cast<WPARAM>(window), 0);
  // WM_SETFOCUS is sent only if the WM_KILLFOCUS handler did not move the focus elsewhere.
  if (window && Live(window) && focusWindow == window) {
    Send(window, WM_SETFOCUS, reinterpret_cast<WPARAM>(previous), 0);
  }
  BumpTreeGeneration();
  return previous;
}

HWND GetFocus() { return Live(focusWindow) ? focusWindow : nullptr; }

HWND GetActiveWindow() { return Live(activeWindow) ? activeWindow : nullptr; }

HWND SetActiveWindow(HWND window) {
  HWND previous = GetActiveWindow();
  // A child stands for its top-level window; null clears the active window, while a dead handle
  // gets null and changes nothing.
  HWND top = window ? TopLevelOf(window) : nullptr;
  if (window && !top) return nullptr;
  if (previous != top) EndMenuModeOf(previous);
  activeWindow = top;
  // The focus is kept when it is already on the new active window or one of its children.
  if (top && !(focusWindow && (focusWindow == top || IsChild(top, focusWindow)))) {
    // A newly active window takes the keyboard unless one of its own has it.
    HWND old = focusWindow;
    focusWindow = top;
    if (old && Live(old)) Send(old, WM_KILLFOCUS, reinterpret_cast<WPARAM>(top), 0);
    if (Live(top) && focusWindow == top) Send(top, WM_SETFOCUS, reinterpret_cast<WPARAM>(old), 0);
  }
  BumpTreeGeneration();
  return previous;
}

// ---- brushes, cursors ----

HBRUSH CreateSolidBrush(COLORREF color) {
  // Brushes live for the process: the system makes a handful at start-up.
  static std::mutex mutex;
  static std::vector<std::unique_ptr<Brush>> brushes;
  std::lock_guard<std::mutex> lock(mutex);
  // Each call makes a new brush; the brushes are never freed, so a handle stays valid for the
  // process.
  brushes.push_back(std::make_unique<Brush>(Brush{color}));
  return brushes.back().get();
}

COLORREF BrushColor(HBRUSH brush) {
  auto value = reinterpret_cast<std::uintptr_t>(brush);
  // Null paints white. Values up to 64 are system-colour brushes, a colour index plus 1:
  // COLOR_WINDOW + 1 is white, any other is light grey.
  if (value == 0) return RGB(255, 255, 255);
  if (value <= 64) return value - 1 == COLOR_WINDOW ? RGB(255, 255, 255) : RGB(192, 192, 192);
  return brush->color;
}

HCURSOR SetCursor(HCURSOR cursor) { return currentCursor.exchange(cursor); }
HCURSOR GetCursor() { return currentCursor.load(); }
int ShowCursor(BOOL show) {
  // Returns the count after the change; a count below 0 still returns normally.
  int count = show ? ++cursorCount : --cursorCount;
  BumpTreeGeneration();
  return count;
}
int CursorDisplayCount() { return cursorCount.load(); }

// ---- default procedure ----

namespace {

// The system keys: Alt or F10 alone select the menu bar, Alt+F4 closes the
// top-level window, Alt+character opens the menu with that access key.
LRESULT DefaultKey(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  // The key flags sit in the high word of lParam: KF_ALTDOWN when Alt is held, KF_REPEAT for
  // auto-repeat.
  const WORD flags = HIWORD(static_cast<std::uintptr_t>(lParam));
  switch (message) {
    case WM_KEYDOWN:
      altAlone = f10Alone = false;
      return 0;
    case WM_SYSKEYDOWN:
      if (flags & KF_ALTDOWN) {
        // Any other key while Alt is held cancels the Alt-alone watch; an auto-repeated Alt press
        // leaves the flag as it was.
        if (wParam != VK_MENU) altAlone = false;
        else if (!(flags & KF_REPEAT)) altAlone = true;
        f10Alone = false;
        // Posted, as Windows does: the close comes after the key is handled.
        if (wParam == VK_F4) PostMessage(TopLevelOf(window), WM_SYSCOMMAND, SC_CLOSE, 0);
      } else {
        // F10 without Alt arms its own watch and cancels Alt's.
        f10Alone = wParam == VK_F10;
        altAlone = false;
      }
      return 0;
    case WM_KEYUP:
    case WM_SYSKEYUP: {
      // Alt counts only on WM_SYSKEYUP; F10 counts on either key-up. The command goes to the
      // top-level window with lParam 0, which selects the bar without opening a menu.
      const bool menuKey = (wParam == VK_MENU && altAlone && message == WM_SYSKEYUP) || (wParam == VK_F10 && f10Alone);
      altAlone = f10Alone = false;
      if (menuKey) Send(TopLevelOf(window), WM_SYSCOMMAND, SC_KEYMENU, 0);
      return 0;
    }
    case WM_SYSCHAR:
      altAlone = false;
      // A printable character typed with Alt is passed as lParam, so menu mode opens the menu with
      // that access key.
      if ((flags & KF_ALTDOWN) && wParam >= 0x20) Send(window, WM_SYSCOMMAND, SC_KEYMENU, wParam);
      return 0;
    default: return 0;
  }
}

}  // namespace

LRESULT DefWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  Window* w = Live(window);
  if (!w) return 0;
  switch (message) {
    // Creation goes ahead unless a procedure answers WM_NCCREATE itself with FALSE.
    case WM_NCCREATE: return TRUE;
    case WM_CLOSE: DestroyWindow(window); return 0;
    case WM_SYSCOMMAND:
      // The low four bits of the command carry other data, so they are masked before comparing.
      if ((wParam & 0xFFF0) == SC_MINIMIZE) ShowWindow(window, SW_MINIMIZE);
      else if ((wParam & 0xFFF0) == SC_RESTORE) ShowWindow(window, SW_RESTORE);
      else if ((wParam & 0xFFF0) == SC_CLOSE) Send(window, WM_CLOSE, 0, 0);
      else if ((wParam & 0xFFF0) == SC_KEYMENU) EnterMenuModeByKey(window, static_cast<WPARAM>(lParam));
      return 0;
    case WM_KEYDOWN:
    case WM_KEYUP:
    case WM_SYSKEYDOWN:
    case WM_SYSKEYUP:
    case WM_SYSCHAR: return DefaultKey(window, message, wParam, lParam);
    case WM_MENUCHAR: return MAKELRESULT(0, MNC_IGNORE);
    case WM_SETCURSOR:
      // A child lets its parent choose the cursor first; only when the parent declines does the
      // class cursor apply, and only over the client area.
      if ((w->style & WS_CHILD) && w->parent && Send(w->parent, WM_SETCURSOR, wParam, lParam)) {
        return TRUE;
      }
      if (LOWORD(lParam) == HTCLIENT && w->windowClass->info.hCursor) {
        SetCursor(w->windowClass->info.hCursor);
        return TRUE;
      }
      return FALSE;
    case WM_SETTEXT:
      // A null text becomes empty; the window keeps its own copy of the text.
      w->text = lParam ? reinterpret_cast<const char*>(lParam) : "";
      BumpTreeGeneration();
      return TRUE;
    case WM_GETTEXT: {
      if (wParam == 0 || !lParam) return 0;
      auto* out = reinterpret_cast<char*>(lParam);
      // Copies at most wParam - 1 characters and a terminator; wParam 0 or a null buffer gives 0
      // and writes nothing.
      std::size_t n = std::min<std::size_t>(w->text.size(), wParam - 1);
      std::memcpy(out, w->text.data(), n);
      out[n] = '\0';
      return static_cast<LRESULT>(n);
    }
    case WM_GETTEXTLENGTH: return static_cast<LRESULT>(w->text.size());
    // Clears the paint request, so UpdateWindow sends no further WM_PAINT until the window is
    // shown or resized again.
    case WM_PAINT: w->needsPaint = false; return 0;
    default: return 0;
  }
}

}  // namespace platform
