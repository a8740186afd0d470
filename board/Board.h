#pragma once
// The one simulated Devuve board of the process: video memory, register
// block, decoder, capture engine, kernel device, VBI source and re-insertion,
// and the video source the decoder digitises. Created on first use; the
// engine thread runs only while the kernel device is open.
//
// Tests use this header to configure and observe the board:
//   Board::Instance().ReloadSettings();          // after writing zolsim.ini
//   Board::Instance().GetDecoder().Calls();      // what ZolApi32 was told
//   Board::Instance().Engine().FieldsWritten();  // counters
//   FieldScaler::Reference(source, request, w, lines)  // expected picture
//   PatternSource(pin, yc)                       // what an input shows

#include <memory>
#include <mutex>

#include "board/BoardSettings.h"
#include "board/capture/CaptureEngine.h"
#include "board/capture/Decoder.h"
#include "board/display/DisplayController.h"
#include "board/capture/KernelDevice.h"
#include "board/RegisterFile.h"
#include "board/vbi/VbiReinsertion.h"
#include "board/vbi/VbiSource.h"
#include "board/VideoMemory.h"
#include "board/sources/VideoSource.h"

namespace board {

class Board {
 public:
  static Board& Instance();
  ~Board();
  Board(const Board&) = delete;
  Board& operator=(const Board&) = delete;

  // Re-reads "zolsim.ini". Video memory takes the new size only while no
  // surface is allocated (otherwise the old size stays).
  void ReloadSettings();
  BoardSettings Settings() const;

  // Back to power-on for the next test: engine stopped, counters, decoder,
  // registers, re-insertion and source reset, settings re-read. Fails
  // (false) while the kernel device is open or surfaces are allocated.
  bool Reset();

  VideoMemory& Memory() { return memory_; }
  RegisterFile& Registers() { return registers_; }
  Decoder& GetDecoder() { return decoder_; }
  CaptureEngine& Engine() { return *engine_; }
  KernelDevice& Device() { return *device_; }
  DisplayController& Display() { return *display_; }
  VbiSource& Vbi() { return vbi_; }
  VbiReinsertion& Reinsertion() { return reinsertion_; }

  // The stream on every input but the tuner's ([Source]); null, as at
  // power-on: each input shows the test pattern that names it.
  void SetVideoSource(std::shared_ptr<VideoSource> source);
  // What the tuner's input shows after a tuning: the test pattern with the
  // tuner's label, or another source (nothing on the channel, a stream).
  void SetTunedPattern(std::uint16_t label);
  void SetTunedSource(std::shared_ptr<VideoSource> source);

  // What the decoder gets from input pin in mode ([Inputs]): the picture,
  // with the decoder's picture attributes applied (board/AdjustedSource.h),
  // and whether it is decoded without its colour (a composite signal read
  // in a Y/C mode, or the reverse). No Source: there is no signal (nothing
  // connected, or a pin or mode the decoder does not have).
  struct InputPicture {
    std::shared_ptr<VideoSource> Source;
    bool NoColour = false;
  };
  InputPicture Input(int pin, int mode) const;

 private:
  Board();

  mutable std::mutex mutex_;  // guards settings_, source_ and the tuned picture
  BoardSettings settings_;
  VideoMemory memory_;
  RegisterFile registers_;
  Decoder decoder_;
  VbiSource vbi_;
  VbiReinsertion reinsertion_;
  std::shared_ptr<VideoSource> source_;  // null: the inputs' own patterns
  // The tuner's picture: its labelled pattern until tunedSource_ is set.
  bool tunedLabelled_ = false;
  std::uint16_t tunedLabel_ = 0;
  std::shared_ptr<VideoSource> tunedSource_;
  std::unique_ptr<CaptureEngine> engine_;
  std::unique_ptr<KernelDevice> device_;
  std::unique_ptr<DisplayController> display_;
};

}  // namespace board
