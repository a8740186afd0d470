#pragma once
// A receiver of captured fields. VideoInput has three slots for sinks; the
// owner plugs them in and keeps ownership (the video input only borrows them).
// A sink is swapped or destroyed only after VideoInput::ReleaseCapture, which
// waits until the field service has left the field it was dispatching.

#include "platform/base/Types.h"

class FieldSink {
 public:
  virtual ~FieldSink() = default;

  // Called from the field service (the time-critical service thread, or the
  // 2 ms timer's callback thread) for every field while acquisition runs.
  // fieldStart is the address of the first captured line of this field in
  // the process, pitch the bytes from one of its lines to the next, buffer
  // the index (0 or 1) of the capture surface holding it. Must return well
  // within a field period (16.683 or 20 ms); never blocks on the owner.
  virtual void OnField(const platform::BYTE* fieldStart, int parity, int pitch, int buffer) = 0;

  // Called on the owner's thread by VideoInput::SetCaptureSize. The sink
  // writes into need the part of the field it wants: left and right pixel
  // columns, first and last field line (top, bottom). It may set the video
  // input's FieldModeRequested. False refuses the size; later sinks are then
  // not asked.
  virtual bool NegotiateWindow(platform::RECT& need, int width, int height, int linesPerField,
                               int standard) = 0;

  // Called on the owner's thread by VideoInput::PrepareCapture once the
  // capture surfaces exist and the decoder is configured. The result is not
  // acted upon.
  virtual bool OnStart() = 0;

  // Called on the owner's thread by VideoInput::ReleaseCapture after
  // acquisition has stopped and the field service is idle; the capture
  // surfaces are released right after. The result is not acted upon.
  virtual bool OnStop() = 0;
};
