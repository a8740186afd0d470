#pragma once
// The module-level state behind the exports, and the exports' bodies.
//
// One LibraryState exists per loaded library, zero or empty at load. Init
// fills it, Fini empties it; between the two the capture driver calls the
// other operations one at a time, on its own thread. An operation whose
// object is absent (Init not run, failed, or Fini run) answers its
// not-initialised result and touches nothing.
//
// Ownership: the library owns the video input, the overlay output, the VBI
// capture, the frame grabber and its one reference to the DirectDraw object;
// nothing else frees them.

#include <cstdint>
#include <memory>

#include "platform/display/DirectDraw.h"
#include "platform/base/Types.h"

class FrameGrabber;
class OverlayOutput;
class VbiCapture;
class VideoInput;

namespace driver {

struct LibraryState {
  // Out of line, where the core objects' types are complete.
  LibraryState();
  ~LibraryState();

  platform::ComPointer<platform::IDirectDraw2> DirectDraw;
  std::unique_ptr<VideoInput> Input;
  std::unique_ptr<OverlayOutput> Overlay;
  std::unique_ptr<VbiCapture> Vbi;
  std::unique_ptr<FrameGrabber> Grabber;
  std::uint32_t OverlayEnabled = 0;
  // Kept across Fini and a later Init.
  platform::RECT PanAndScroll;
};

LibraryState& State();

std::uint32_t Init();
std::uint32_t Fini();
std::uint32_t SetVideoInput(std::uint32_t width, std::uint32_t height);
std::uint32_t OverlayEnable(std::uint32_t on);
std::uint32_t SetPanAndScroll(std::int32_t left, std::int32_t top, std::int32_t right,
                              std::int32_t bottom);
std::uint32_t SetVideoAttribute(std::uint32_t attribute, std::uint32_t value);
std::uint32_t SetVideoSource(std::uint32_t source);
std::uint32_t SetVideoPixelFormat(std::uint32_t code);
std::uint32_t SetVideoStandard(std::uint32_t code);
std::uint32_t SetColorKey(std::uint32_t colour);
std::uint32_t SetVerticalFilter(std::uint32_t on);
std::uint32_t SetOverlayWindowHandle(std::uint32_t window16);
std::uint32_t SetInputFormat(std::uint32_t width, std::uint32_t height, std::uint32_t format);
std::uint32_t SetTranslationTables(std::uint32_t table8, std::uint32_t table16,
                                   std::uint32_t mode);
std::uint32_t GrabFrame(std::uint32_t destination, std::uint32_t wait);
std::uint32_t StreamCaptureRequest(std::uint32_t request, std::uint32_t argument);

// The core standard of a driver standard code; -1 keeps the current one.
int CoreStandardOf(std::uint32_t driverCode);

}  // namespace driver
