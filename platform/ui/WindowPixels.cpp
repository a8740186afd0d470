/*
 * Keeps a window's client-area pixels (0x00RRGGBB) behind one mutex, with a change counter and a
 * process-wide hook run after each counted change. Writers take a View, which holds the mutex for
 * its whole life. If the View was marked changed, its destructor counts the change, releases the
 * lock and then calls the hook. Resize and Copy also take the mutex, and SavePpm writes from a
 * Copy snapshot. The free functions find or lazily create a window's buffer under TreeMutex(), so
 * a window that is gone yields null.
 */
#include "platform/ui/WindowPixels.h"

#include <atomic>
#include <cstdio>

#include "platform/ui/WindowTree.h"

namespace platform {
namespace {

std::atomic<void (*)()> changeHook{nullptr};

void CallHook() {
  if (auto hook = changeHook.load()) hook();
}

std::uint32_t ToPixel(COLORREF color) {
  // COLORREF keeps red in the low byte (0x00BBGGRR), so the outer bytes swap: 0x00332211 becomes
  // 0x00112233.
  return ((color & 0xFF) << 16) | (color & 0xFF00) | ((color >> 16) & 0xFF);
}

}  // namespace

WindowPixels::WindowPixels(int width, int height, std::uint32_t fill)
    : buffer_(static_cast<std::size_t>(width) * height, fill), width_(width), height_(height) {}

WindowPixels::View::View(WindowPixels& owner) : owner_(owner), lock_(owner.mutex_) {}

WindowPixels::View::~View() {
  if (!changed_) return;
  // The count rises while the lock is still held, so ChangeCount never sees the change before it
  // is complete.
  ++owner_.changes_;
  // The hook runs unlocked, so a hook that calls Copy or ChangeCount does not lock this mutex a
  // second time.
  lock_.unlock();
  CallHook();
}

std::uint64_t WindowPixels::ChangeCount() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return changes_;
}

void WindowPixels::Resize(int width, int height, std::uint32_t fill) {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    // A same-size request keeps the pixels, counts no change and calls no hook.
    if (width == width_ && height == height_) return;
    // Every pixel is replaced by fill; the old picture is not carried over.
    buffer_.assign(static_cast<std::size_t>(width) * height, fill);
    width_ = width;
    height_ = height;
    ++changes_;
  }
  CallHook();
}

std::vector<std::uint32_t> WindowPixels::Copy(int* width, int* height) const {
  std::lock_guard<std::mutex> lock(mutex_);
  if (width) *width = width_;
  if (height) *height = height_;
  return buffer_;
}

bool WindowPixels::SavePpm(const char* path) const {
  int width = 0, height = 0;
  // Working from a snapshot keeps the mutex free while the file is written.
  std::vector<std::uint32_t> pixels = Copy(&width, &height);
  std::FILE* file = std::fopen(path, "wb");
  if (!file) return false;
  std::fprintf(file, "P6\n%d %d\n255\n", width, height);
  std::vector<unsigned char> row(static_cast<std::size_t>(width) * 3);
  bool ok = true;
  for (int y = 0; y < height && ok; ++y) {
    for (int x = 0; x < width; ++x) {
      std::uint32_t p = pixels[static_cast<std::size_t>(y) * width + x];
      row[x * 3] = static_cast<unsigned char>(p >> 16);
      row[x * 3 + 1] = static_cast<unsigned char>(p >> 8);
      row[x * 3 + 2] = static_cast<unsigned char>(p);
    }
    ok = std::fwrite(row.data(), 1, row.size(), file) == row.size();
  }
  // A failed close also reports false; the row loop already stops at the first short write.
  return std::fclose(file) == 0 && ok;
}

void WindowPixels::SetChangeHook(void (*hook)()) { changeHook = hook; }

std::shared_ptr<WindowPixels> GetWindowPixels(HWND window) {
  std::lock_guard<std::mutex> lock(TreeMutex());
  if (!IsLiveLocked(window)) return nullptr;
  if (!window->pixels) {
    int width = 0, height = 0;
    ClientGeometryLocked(window, &width, &height, nullptr);
    // A new buffer starts in the class background colour, converted to the buffer's byte order.
    COLORREF fill = BrushColor(window->windowClass->info.hbrBackground);
    window->pixels = std::make_shared<WindowPixels>(width, height, ToPixel(fill));
    // The tree generation is bumped because the window's pixel pointer, shared tree state, has
    // changed.
    BumpTreeGeneration();
  }
  return window->pixels;
}

std::shared_ptr<WindowPixels> FindWindowPixels(HWND window) {
  std::lock_guard<std::mutex> lock(TreeMutex());
  // This never creates a buffer, unlike GetWindowPixels.
  return IsLiveLocked(window) ? window->pixels : nullptr;
}

bool SaveWindowPixelsPpm(HWND window, const char* path) {
  std::shared_ptr<WindowPixels> pixels = GetWindowPixels(window);
  return pixels && pixels->SavePpm(path);
}

}  // namespace platform
