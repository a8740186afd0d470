#pragma once
// The probe's field sink in slot 2: it asks for the picture the way the
// picture output does (left 0, top 22 or 23, right width, bottom top plus
// the lines of a field) and keeps a copy of the last complete picture when
// asked to: the interleaved frame in frame mode, the parity-0 field in field
// mode, active lines only.

#include <cstdint>
#include <mutex>
#include <vector>

#include "capture_core/FieldSink.h"

class VideoInput;

class ProbeSink : public FieldSink {
 public:
  // input is borrowed and must outlive the sink's use in its slot.
  ProbeSink(VideoInput& input, bool keepPicture);

  void OnField(const platform::BYTE* fieldStart, int parity, int pitch, int buffer) override;
  bool NegotiateWindow(platform::RECT& need, int width, int height, int linesPerField,
                       int standard) override;
  bool OnStart() override;
  bool OnStop() override;

  // The last kept picture as UYVY rows of LineBytes() bytes each; false
  // when none was captured. Any thread.
  struct Picture {
    int Width = 0;
    int Lines = 0;
    bool Interleaved = false;  // both fields of a frame, parity 0 on even lines
    std::vector<std::uint8_t> Rows;
  };
  bool TakePicture(Picture& picture) const;

 private:
  void Keep(const platform::BYTE* first, int pitch, int lines, bool interleaved);

  VideoInput& Input;
  const bool KeepPicture;
  // Fixed at OnStart (owner's thread, before acquisition); read by OnField.
  int Width = 0;
  int LinesPerField = 0;
  int FirstLineOffset = 0;
  bool FrameMode = false;

  mutable std::mutex Mutex;  // guards Last between the service and the owner
  Picture Last;
  bool HasPicture = false;
};
