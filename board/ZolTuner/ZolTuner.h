#pragma once
// ZolTuner: the TV tuner's library. Two calls, each with two 32-bit
// arguments and a 32-bit result (0 done, 1 no such tuner); the board has
// one tuner, number 0. They drive the simulated board's tuner
// (board/capture/Tuner.h), which tunes the picture on the decoder input the
// tuner feeds; the tuner is on the new plan and channel when a call returns.
//
// On Windows toolchains the calls are exported with the standard calling
// convention under their decorated names (ZolTuner.def).

#include <cstdint>

extern "C" {

// Selects the frequency plan: cable non-zero, broadcast 0.
std::uint32_t TunerSetCable(std::uint32_t tuner, std::uint32_t cable);
// Tunes channel (a 16-bit number; higher bits are ignored) on the plan.
std::uint32_t TunerSetChannel(std::uint32_t tuner, std::uint32_t channel);

}  // extern "C"
