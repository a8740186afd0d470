/*
 * Chooses the formula by the sign of code; for example, capture 320 x 240, divisor 2 and code 4
 * give 160 x 120.
 */
#include "viewer/ViewSize.h"

namespace viewer {

ViewSize ComputeViewSize(int captureWidth, int captureHeight, int divisor, int code) {
  if (code < 0) return {-code * captureWidth, -code * captureHeight};
  if (code == 0) return {captureWidth, captureHeight};
  return {divisor * captureWidth / code, divisor * captureHeight / code};
}

}  // namespace viewer
