#pragma once
// The board's TV tuner, as the tuner library (ZolTuner) drives it: a
// frequency plan (cable or broadcast) and a channel. The tuner feeds one
// decoder input (the composite signal of [Inputs] TunerPin); tuning changes
// what that input shows to what is on the channel, by section [Tuner] of
// "zolsim.ini", and no other input:
//   Channel<N>=pattern   the tuner input's test pattern, marked with plan
//                        and channel
//   Channel<N>=none      nothing on the channel: the no-signal picture
//   Channel<N>=PATH      a YUV4MPEG2 file (looped), as [Source] File
//   Default=pattern      what the channels without a key of their own show
//                        (pattern or none)
// The settings are read at every tuning, so a test may change them between
// two tunes.
//
// Any thread; calls are serialised by an internal lock. The board is
// created on first use.

#include <cstdint>
#include <mutex>
#include <string>

namespace board {

class Tuner {
 public:
  static Tuner& Instance();

  struct TunerState {
    bool Cable = false;
    std::uint16_t Channel = 0;
  };

  // Selects the plan and retunes the current channel on it.
  void SetCable(bool cable);
  void SetChannel(std::uint16_t channel);
  TunerState State() const;
  // Back to power-on: broadcast plan, channel 0, nothing tuned yet.
  void Reset();

  // The marker the test pattern carries for a tuned channel: bit 15 the
  // cable plan, bits 14..0 the channel.
  static std::uint16_t Label(bool cable, std::uint16_t channel);
  // What [Tuner] says is on channel: "pattern", "none" or a file path.
  static std::string ChannelContent(std::uint16_t channel);

 private:
  Tuner() = default;
  void Tune();

  // Held through a whole tuning, so the picture of the last tuning wins;
  // mutex_ only guards state_ (State() may be asked meanwhile).
  std::mutex tuneMutex_;
  mutable std::mutex mutex_;
  TunerState state_;
};

}  // namespace board
