#pragma once
// The size of the live view for a capture size, divisor and view size code.

namespace viewer {

struct ViewSize {
  int Width = 0;
  int Height = 0;
};

// code < 0: -code times the capture size; 0: the capture size; code > 0: the
// full picture (divisor times the capture size) divided by code, truncated.
// -1 is therefore the capture size as well, which is how a stored -1 reads.
ViewSize ComputeViewSize(int captureWidth, int captureHeight, int divisor, int code);

// Whether a view size code may be chosen at a capture divisor: the full
// picture at 1/code is never shown smaller than what was captured.
inline bool ViewSizeAllowed(int code, int divisor) { return code <= divisor; }

}  // namespace viewer
