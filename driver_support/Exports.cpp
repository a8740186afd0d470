// The library's exported table: 20 functions with C linkage and 32-bit
// arguments, each forwarding to its body in LibraryState or TvParameters.
// Only these names leave the library (ZolVrtHW.map).
//
// One call at a time: every function that reads or changes the library's
// state runs under one library-wide lock, so a driver calling from several
// threads is served in turn. The lock is recursive because the driver's
// notification callback runs inside a reset on the caller's own thread.
//
// Inside a callback (on the capture thread while a frame is delivered, or
// on the driver's thread while a reset hands headers back) only the stream
// requests, SetVideoAttribute and the functions without state are served.
// Every other function answers as if nothing were initialised, and Fini is
// refused: each would change or destroy the capture under the delivery that
// called it, and on the capture thread it would wait for a driver's call
// that waits for that delivery. The capture thread's stream requests do not
// take the library's lock for the same reason; the grabber serialises them
// itself.

#include <mutex>

#include "driver_support/include/ZolVrtHW.h"

#include "driver_support/FrameGrabber.h"
#include "driver_support/LibraryState.h"
#include "driver_support/TvParameters.h"

#define ZOLVRTHW_EXPORT __attribute__((visibility("default")))

namespace {

std::recursive_mutex LibraryLock;

// The body under the library's lock, or inCallback from inside a callback.
template <typename Result, typename Body>
Result OneAtATime(Result inCallback, Body body) {
  if (FrameGrabber::InCallback()) return inCallback;
  const std::lock_guard lock(LibraryLock);
  return body();
}

}  // namespace

extern "C" {

// A callback comes only from an initialised library: Init there finds it
// ready, as any Init while initialised does.
ZOLVRTHW_EXPORT uint32_t Init(uint32_t) {
  return OneAtATime(ZOLVRTHW_INIT_READY, [] { return driver::Init(); });
}

ZOLVRTHW_EXPORT uint32_t Fini(uint32_t) {
  return OneAtATime(ZOLVRTHW_FINI_REFUSED, [] { return driver::Fini(); });
}

ZOLVRTHW_EXPORT uint32_t GetInputFormat(void) { return ZOLVRTHW_FOURCC_UYVY; }

ZOLVRTHW_EXPORT uint32_t SetVideoInput(uint32_t width, uint32_t height, uint32_t, uint32_t,
                                       uint32_t, uint32_t) {
  return OneAtATime(0u, [=] { return driver::SetVideoInput(width, height); });
}

ZOLVRTHW_EXPORT uint32_t OverlayEnable(uint32_t on) {
  return OneAtATime(0u, [=] { return driver::OverlayEnable(on); });
}

ZOLVRTHW_EXPORT uint32_t SetPanAndScroll(uint32_t left, uint32_t top, uint32_t right,
                                         uint32_t bottom) {
  // The rectangle's values are signed screen coordinates.
  return OneAtATime(0u, [=] {
    return driver::SetPanAndScroll(static_cast<int32_t>(left), static_cast<int32_t>(top),
                                   static_cast<int32_t>(right), static_cast<int32_t>(bottom));
  });
}

ZOLVRTHW_EXPORT uint32_t SetVideoAttribute(uint32_t attribute, uint32_t value) {
  // The decoder library's own call; the library keeps nothing of it.
  if (FrameGrabber::InCallback()) return driver::SetVideoAttribute(attribute, value);
  const std::lock_guard lock(LibraryLock);
  return driver::SetVideoAttribute(attribute, value);
}

ZOLVRTHW_EXPORT uint32_t SetVideoSource(uint32_t source) {
  return OneAtATime(0u, [=] { return driver::SetVideoSource(source); });
}

ZOLVRTHW_EXPORT uint32_t SetVideoPixelFormat(uint32_t code) {
  return driver::SetVideoPixelFormat(code);
}

ZOLVRTHW_EXPORT uint32_t SetVideoStandard(uint32_t code) {
  return OneAtATime(0u, [=] { return driver::SetVideoStandard(code); });
}

ZOLVRTHW_EXPORT uint32_t SetColorKey(uint32_t colour) {
  return OneAtATime(0u, [=] { return driver::SetColorKey(colour); });
}

ZOLVRTHW_EXPORT uint32_t SetVerticalFilter(uint32_t on, uint32_t) {
  return OneAtATime(0u, [=] { return driver::SetVerticalFilter(on); });
}

ZOLVRTHW_EXPORT uint32_t SetOverlayWindowHandle(uint32_t window16) {
  return OneAtATime(1u, [=] { return driver::SetOverlayWindowHandle(window16); });
}

ZOLVRTHW_EXPORT uint32_t SetInputFormat(uint32_t width, uint32_t height, uint32_t format) {
  return OneAtATime(ZOLVRTHW_NOT_INITIALISED,
                    [=] { return driver::SetInputFormat(width, height, format); });
}

ZOLVRTHW_EXPORT uint32_t SetTranslationTables(uint32_t table8, uint32_t table16, uint32_t mode) {
  return OneAtATime(ZOLVRTHW_NOT_INITIALISED,
                    [=] { return driver::SetTranslationTables(table8, table16, mode); });
}

ZOLVRTHW_EXPORT uint32_t GrabFrame(uint32_t destination, uint32_t wait) {
  return OneAtATime(ZOLVRTHW_GRAB_NO_FORMAT,
                    [=] { return driver::GrabFrame(destination, wait); });
}

ZOLVRTHW_EXPORT uint32_t StreamCaptureRequest(uint32_t request, uint32_t argument) {
  // The capture thread asks its own grabber, which outlives it.
  if (FrameGrabber* own = FrameGrabber::OfCaptureThread())
    return own->StreamCaptureRequest(request, argument);
  const std::lock_guard lock(LibraryLock);
  return driver::StreamCaptureRequest(request, argument);
}

ZOLVRTHW_EXPORT int32_t SetTVParam(uint32_t type, uint32_t value) {
  return OneAtATime(int32_t{ZOLVRTHW_TV_UNKNOWN_TYPE},
                    [=] { return driver::SetTVParam(type, value); });
}

// The stored values are read as they are, from any thread.
ZOLVRTHW_EXPORT int32_t GetTVParam(uint32_t type) { return driver::GetTVParam(type); }
ZOLVRTHW_EXPORT uint32_t GetTVErrString(void) { return driver::GetTVErrString(); }

}  // extern "C"
