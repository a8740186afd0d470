/*
 * Keeps the TV parameters a driver sets and applies each one as it is set: a source code picks the
 * video input and, for the tuner codes, the frequency plan and the stored channel; a channel goes
 * straight to the tuner; types 3 to 6 go to the decoder's picture attributes. Source and channel
 * sets also retag the VBI capture, if there is one. GetTVParam only reads the stored atomics back
 * and never touches the hardware.
 */
#include "driver_support/TvParameters.h"

#include <atomic>
#include <cstring>

#include "board/ZolApi32/ZolApi32.h"
#include "board/ZolTuner/ZolTuner.h"
#include "capture_core/VbiCapture.h"
#include "driver_support/LibraryState.h"
#include "platform/base/FlatMemory.h"

namespace driver {

namespace {

constexpr std::uint32_t TV_SOURCE = 1;
constexpr std::uint32_t TV_CHANNEL = 2;
constexpr std::uint32_t TUNER = 0;
constexpr std::uint32_t CABLE_PLAN = 1;
constexpr std::uint32_t BROADCAST_PLAN = 0;
constexpr std::uint32_t DEFAULT_ATTRIBUTE = 128;
constexpr const char* ERROR_TEXT = "ZOLTVCTL: No Error Description";

// Connector indices of the video input: composite, tuner, S-video.
constexpr std::uint32_t COMPOSITE_INPUT = 0;
constexpr std::uint32_t TUNER_INPUT = 1;
constexpr std::uint32_t SVIDEO_INPUT = 2;

// Set under the library's lock, read by GetTVParam from any thread.
struct TvValues {
  std::atomic<std::uint32_t> Source{0};
  std::atomic<std::uint32_t> Channel{0};
  // By type 3, 4, 5, 6: decoder attributes 1, 2, 4, 3.
  std::atomic<std::uint32_t> Attributes[4] = {DEFAULT_ATTRIBUTE, DEFAULT_ATTRIBUTE,
                                              DEFAULT_ATTRIBUTE, DEFAULT_ATTRIBUTE};
};

TvValues Values;

// Maps types 3..6 to decoder attribute numbers, e.g. type 5 gives NUMBERS[2] = 4; callers exclude
// other types first, since they would index outside the table.
std::uint16_t AttributeNumberOf(std::uint32_t type) {
  static constexpr std::uint16_t NUMBERS[] = {1, 2, 4, 3};
  return NUMBERS[type - 3];
}

// The VBI capture's channel tag, where there is a VBI capture.
void TagChannel(int code) {
  if (VbiCapture* vbi = State().Vbi.get()) vbi->SetChannel(code);
}

// Uses the channel stored by an earlier channel set, cut to its low 16 bits (0x10005 tunes 5), so
// returning to the tuner restores the last channel.
void TuneStoredChannel(std::uint32_t plan) {
  TunerSetCable(TUNER, plan);
  TunerSetChannel(TUNER, Values.Channel.load() & 0xFFFF);
}

void SelectSource(std::uint32_t source) {
  // The tag is cleared before the input changes; only tuner codes 4 and 5 leave a nonzero tag,
  // equal to the code.
  TagChannel(0);
  switch (source) {
    case 0:
    case 2:
      TagChannel(0);
      SetVideoSource(COMPOSITE_INPUT);
      break;
    case 1:
      SetVideoSource(SVIDEO_INPUT);
      TagChannel(0);
      break;
    case 4:
      TagChannel(4);
      SetVideoSource(TUNER_INPUT);
      TuneStoredChannel(CABLE_PLAN);
      break;
    case 5:
      TagChannel(5);
      SetVideoSource(TUNER_INPUT);
      TuneStoredChannel(BROADCAST_PLAN);
      break;
    // Unknown codes keep the current input, though SetTVParam still stores them.
    default:
      TagChannel(0);
      break;
  }
}

}  // namespace

std::int32_t SetTVParam(std::uint32_t type, std::uint32_t value) {
  if (type < 1 || type > 6) return TV_UNKNOWN_TYPE;
  if (type == TV_SOURCE) {
    SelectSource(value);
    Values.Source = value;
  } else if (type == TV_CHANNEL) {
    TagChannel(0);
    Values.Channel = value;
    TunerSetChannel(TUNER, value);
    TagChannel(static_cast<int>(value));
  } else {
    // The decoder gets only the low 16 bits, while the full value is stored and read back.
    ZolSetPictureAttribute(1, AttributeNumberOf(type), static_cast<std::uint16_t>(value));
    Values.Attributes[type - 3] = value;
  }
  return 0;
}

std::int32_t GetTVParam(std::uint32_t type) {
  if (type < 1 || type > 6) return TV_UNKNOWN_TYPE;
  if (type == TV_SOURCE) return static_cast<std::int32_t>(Values.Source.load());
  if (type == TV_CHANNEL) return static_cast<std::int32_t>(Values.Channel.load());
  return static_cast<std::int32_t>(Values.Attributes[type - 3].load());
}

std::uint32_t GetTVErrString() {
  // The driver reads the text through a 32-bit address, so it lives in flat
  // memory, made once and kept while the library is loaded.
  static const std::uint32_t address = [] {
    const std::size_t bytes = std::strlen(ERROR_TEXT) + 1;
    void* text = platform::AllocateFlat(bytes);
    std::uint32_t flat = 0;
    if (text != nullptr) {
      std::memcpy(text, ERROR_TEXT, bytes);
      platform::ToFlat(text, flat);
    }
    return flat;
  }();
  return address;
}

}  // namespace driver
