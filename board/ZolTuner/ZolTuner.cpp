/*
 * Forwards both tuner calls to the Tuner singleton; any tuner number but 0 gets 1.
 */
#include "board/ZolTuner/ZolTuner.h"

#include "board/capture/Tuner.h"

namespace {

constexpr std::uint32_t THE_TUNER = 0;

}  // namespace

extern "C" {

std::uint32_t TunerSetCable(std::uint32_t tuner, std::uint32_t cable) {
  if (tuner != THE_TUNER) return 1;
  board::Tuner::Instance().SetCable(cable != 0);
  return 0;
}

std::uint32_t TunerSetChannel(std::uint32_t tuner, std::uint32_t channel) {
  if (tuner != THE_TUNER) return 1;
  // Only the low 16 bits are kept: 0x10005 tunes channel 5.
  board::Tuner::Instance().SetChannel(static_cast<std::uint16_t>(channel));
  return 0;
}

}  // extern "C"
