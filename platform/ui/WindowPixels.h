#pragma once
// The pixels of a window: 32-bit 0x00RRGGBB, sized to the client area and
// reallocated when the client area changes size. The display path writes
// them (from a blitter thread, asynchronously), the presenter shows them and
// tests read them.
//
// Threads: any thread may lock the buffer. Ownership is shared: whoever
// holds the pointer keeps the buffer alive, so a blit in flight to a window
// that was destroyed meanwhile writes harmlessly into a buffer nobody shows.

#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

#include "platform/base/Types.h"

namespace platform {

class WindowPixels {
 public:
  WindowPixels(int width, int height, std::uint32_t fill);
  WindowPixels(const WindowPixels&) = delete;
  WindowPixels& operator=(const WindowPixels&) = delete;

  // A locked view; the buffer keeps its size while the view lives. pitch is
  // in pixels. Setting changed marks the pixels for the presenter.
  class View {
   public:
    explicit View(WindowPixels& owner);
    ~View();
    View(const View&) = delete;
    View& operator=(const View&) = delete;
    std::uint32_t* pixels() { return owner_.buffer_.data(); }
    int width() const { return owner_.width_; }
    int height() const { return owner_.height_; }
    int pitch() const { return owner_.width_; }
    void MarkChanged() { changed_ = true; }

   private:
    WindowPixels& owner_;
    std::unique_lock<std::mutex> lock_;
    bool changed_ = false;
  };

  View Lock() { return View(*this); }
  // Counts changes (views that marked them and resizes).
  std::uint64_t ChangeCount() const;
  // Called by the window layer on the window's thread.
  void Resize(int width, int height, std::uint32_t fill);
  // A copy, for tests and the presenter.
  std::vector<std::uint32_t> Copy(int* width, int* height) const;
  // Writes a binary PPM (P6). False when the file cannot be written.
  bool SavePpm(const char* path) const;

  // Called (from any thread) after every change; the presenter uses it to
  // wake its pump. Process-wide; null to clear.
  static void SetChangeHook(void (*hook)());

 private:
  mutable std::mutex mutex_;
  std::vector<std::uint32_t> buffer_;
  int width_ = 0;
  int height_ = 0;
  std::uint64_t changes_ = 0;
};

// The window's pixels, created on first request (filled with the class
// background colour). Any thread; null for a window that is gone.
std::shared_ptr<WindowPixels> GetWindowPixels(HWND window);
// The pixels only if someone asked for them before (the presenter paints
// those). Any thread.
std::shared_ptr<WindowPixels> FindWindowPixels(HWND window);
// Saves a window's pixels as PPM (zolprobe --snapshot, tests).
bool SaveWindowPixelsPpm(HWND window, const char* path);

}  // namespace platform
