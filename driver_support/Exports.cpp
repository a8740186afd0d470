// The library's exported table: 20 functions with C linkage and 32-bit
// arguments, each forwarding to its body in LibraryState or TvParameters.
// Only these names leave the library (ZolVrtHW.map).

#include "driver_support/include/ZolVrtHW.h"

#include "driver_support/LibraryState.h"
#include "driver_support/TvParameters.h"

#define ZOLVRTHW_EXPORT __attribute__((visibility("default")))

extern "C" {

ZOLVRTHW_EXPORT uint32_t Init(uint32_t) { return driver::Init(); }
ZOLVRTHW_EXPORT uint32_t Fini(uint32_t) { return driver::Fini(); }
ZOLVRTHW_EXPORT uint32_t GetInputFormat(void) { return ZOLVRTHW_FOURCC_UYVY; }

ZOLVRTHW_EXPORT uint32_t SetVideoInput(uint32_t width, uint32_t height, uint32_t, uint32_t,
                                       uint32_t, uint32_t) {
  return driver::SetVideoInput(width, height);
}

ZOLVRTHW_EXPORT uint32_t OverlayEnable(uint32_t on) { return driver::OverlayEnable(on); }

ZOLVRTHW_EXPORT uint32_t SetPanAndScroll(uint32_t left, uint32_t top, uint32_t right,
                                         uint32_t bottom) {
  // The rectangle's values are signed screen coordinates.
  return driver::SetPanAndScroll(static_cast<int32_t>(left), static_cast<int32_t>(top),
                                 static_cast<int32_t>(right), static_cast<int32_t>(bottom));
}

ZOLVRTHW_EXPORT uint32_t SetVideoAttribute(uint32_t attribute, uint32_t value) {
  return driver::SetVideoAttribute(attribute, value);
}

ZOLVRTHW_EXPORT uint32_t SetVideoSource(uint32_t source) { return driver::SetVideoSource(source); }

ZOLVRTHW_EXPORT uint32_t SetVideoPixelFormat(uint32_t code) {
  return driver::SetVideoPixelFormat(code);
}

ZOLVRTHW_EXPORT uint32_t SetVideoStandard(uint32_t code) { return driver::SetVideoStandard(code); }
ZOLVRTHW_EXPORT uint32_t SetColorKey(uint32_t colour) { return driver::SetColorKey(colour); }

ZOLVRTHW_EXPORT uint32_t SetVerticalFilter(uint32_t on, uint32_t) {
  return driver::SetVerticalFilter(on);
}

ZOLVRTHW_EXPORT uint32_t SetOverlayWindowHandle(uint32_t window16) {
  return driver::SetOverlayWindowHandle(window16);
}

ZOLVRTHW_EXPORT uint32_t SetInputFormat(uint32_t width, uint32_t height, uint32_t format) {
  return driver::SetInputFormat(width, height, format);
}

ZOLVRTHW_EXPORT uint32_t SetTranslationTables(uint32_t table8, uint32_t table16, uint32_t mode) {
  return driver::SetTranslationTables(table8, table16, mode);
}

ZOLVRTHW_EXPORT uint32_t GrabFrame(uint32_t destination, uint32_t wait) {
  return driver::GrabFrame(destination, wait);
}

ZOLVRTHW_EXPORT uint32_t StreamCaptureRequest(uint32_t request, uint32_t argument) {
  return driver::StreamCaptureRequest(request, argument);
}

ZOLVRTHW_EXPORT int32_t SetTVParam(uint32_t type, uint32_t value) {
  return driver::SetTVParam(type, value);
}

ZOLVRTHW_EXPORT int32_t GetTVParam(uint32_t type) { return driver::GetTVParam(type); }
ZOLVRTHW_EXPORT uint32_t GetTVErrString(void) { return driver::GetTVErrString(); }

}  // extern "C"
