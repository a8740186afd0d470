#pragma once
// zolprobe --window: the capture presented the way the viewer presents it,
// through the picture output (OverlayOutput) into a "myVideo" window of the
// requested size, headless, so its pixels can be saved as a picture.
//
// Owner's thread only. The output and the windows are owned here; the
// DirectDraw object and the video input are borrowed and must outlive it.

#include <memory>
#include <string>

#include "platform/display/DirectDraw.h"
#include "platform/base/Types.h"

class FieldSink;
class OverlayOutput;
class VideoInput;
struct ProbeOptions;

class ProbeWindow {
 public:
  ProbeWindow();
  ~ProbeWindow();
  ProbeWindow(const ProbeWindow&) = delete;
  ProbeWindow& operator=(const ProbeWindow&) = delete;

  // Creates the output (with options' DeInterlace when given), a top-level
  // window of options' window size and the video window filling it. False
  // with a message when the output cannot be initialised.
  bool Create(platform::IDirectDraw2* directDraw, VideoInput& input, const ProbeOptions& options,
              std::string& error);
  // The sink for slot 2.
  FieldSink* Sink();
  // Call after acquisition has stopped: waits for the last queued blit and
  // writes the video window's pixels as a binary PPM.
  bool Snapshot(const std::string& path, std::string& error);

 private:
  std::unique_ptr<OverlayOutput> output_;
  platform::HWND frame_ = nullptr;
};
