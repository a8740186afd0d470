#pragma once
// The VBI sink: collects the vertical-blanking lines of every field, checks
// their integrity, hands them to the VBI line library (Linecap32) and, where
// the kernel device offers it, rebuilds clean NABTS and caption waveforms
// from the decoded lines for re-insertion (control code 1005).
//
// Threads. The owner's thread constructs, attaches, negotiates, starts,
// stops and destroys. OnField runs on the field service thread (the only
// producer) and does nothing but a bounded copy into the ring queue. A worker
// thread of its own (the only consumer) decodes, checks, counts and feeds the
// library and the device. The queue's fill count changes only atomically and
// is raised only after an entry's copy is complete, so the worker never sees
// a torn entry. Non-copyable and non-movable: it owns the worker.
//
// The statistics are saved to section "VBI" of "ruk.ini" at destruction.

#include <atomic>
#include <cstdint>

#include "capture_core/FieldSink.h"
#include "platform/base/Threads.h"
#include "platform/base/Types.h"

namespace platform {
class IDirectDraw2;
}
class VideoInput;
class KernelChannel;

// A snapshot of the statistics, named and ordered as they are saved.
struct VbiStatistics {
  int QueueFill = 0;  // the highest fill the worker saw (MaxFill)
  int FrameCount = 0;
  int DroppedCount = 0;
  int LineMismatchCount = 0;
  int LostCount = 0;
  int OverwrittenCount = 0;
  int ProcessedFields = 0;
  int FramingCodes = 0;
  int FramingCodesError1Bit = 0;
  int FramingCodesErrorXBit = 0;

  bool operator==(const VbiStatistics&) const = default;
};

class VbiCapture final : public FieldSink {
 public:
  static constexpr const char* PROFILE_FILE = "ruk.ini";
  static constexpr const char* PROFILE_SECTION = "VBI";
  static constexpr int DEFAULT_QUEUE_SIZE = 32;
  static constexpr int DECODED_LINE_BYTES = 64;
  static constexpr int SLICED_LINE_BYTES = 128;
  static constexpr int RAW_LINE_BYTES = 1100;
  static constexpr int WAVE_BLOCKS = 12;
  static constexpr int WAVE_BLOCK_BYTES = 1300;
  static constexpr std::uint32_t RAW_LINE_MASK = 0x3FFC00;  // output lines 10 to 21
  static constexpr int LINECAP_OPEN_VALUE = 96;
  static constexpr int SETTLE_AFTER_START = 60;
  static constexpr int SETTLE_AFTER_CHANNEL = 30;

  // Zeroes the statistics, opens the VBI library, reads "QueueSize" and
  // "RawDataMode" and starts the worker, which waits for fields at once.
  VbiCapture();
  // Stops the worker (flag, wake-up, join), closes the library and saves
  // the ten statistics, also when capture never started.
  ~VbiCapture() override;
  VbiCapture(const VbiCapture&) = delete;
  VbiCapture& operator=(const VbiCapture&) = delete;

  // Owner's thread. Borrows input (its kernel channel) for the capture's
  // life; instance and directDraw are not used. Always true.
  bool Attach(platform::HINSTANCE instance, platform::IDirectDraw2* directDraw, VideoInput* input);

#if defined(ZOL_BUILD_DRIVER)
  // Owner's thread: a source or channel change. Analysis pauses for at least
  // 29 fields while the signal settles; the device learns the code when it
  // re-inserts.
  void SetChannel(int code);
#endif

  // FieldSink.
  void OnField(const platform::BYTE* fieldStart, int parity, int pitch, int buffer) override;
  bool NegotiateWindow(platform::RECT& need, int width, int height, int linesPerField,
                       int standard) override;
  bool OnStart() override;
  bool OnStop() override;

  // Any thread; each count is exact, the set is not one instant.
  VbiStatistics Statistics() const;
  bool IsActive() const { return Active.load(); }
  int Fill() const { return QueueFill.load(); }
  int Lines() const { return VbiLines; }

  // The re-insertion steps, run by the worker on the decoded field b (line k
  // at b + 64k). Exposed for tests, which call them while no worker is
  // busy; they use the wave buffer and the statistics of framing codes.
  bool CheckFraming(std::uint8_t code, std::uint8_t expected);
  // data: 34 bytes starting with the framing code. Fills the whole block.
  bool SynthesizeNabts(int block, const std::uint8_t* data);
  // data: marker byte and the four bytes of the caption word. Samples past
  // the last one produced keep their previous content.
  bool SynthesizeCaption(int block, const std::uint8_t* data);
  void ReinsertNtsc(std::uint8_t* b, int fieldFlag);
  void ReinsertPal(std::uint8_t* b, int fieldFlag);
  // Block i of the wave buffer (WAVE_BLOCK_BYTES bytes).
  std::uint8_t* WaveBlock(int block) { return WaveBuffer + block * WAVE_BLOCK_BYTES; }

 private:
  static platform::DWORD WorkerMain(void* self);
  void RunWorker();
  void DrainQueue();
  void ProcessEntry(std::uint8_t* entry);
  void SubmitRaw(std::uint8_t* lines, int parity);
  void Decode(const std::uint8_t* lines);
  void CheckIntegrity(int parity);
  bool SettleOneField();
  void StopWorker();
  void WaitWorkerIdle();
  void FreeQueue();
  void SaveStatistics() const;
  const KernelChannel* Channel() const;
  bool ReinsertionOn() const;
  void SubmitWaves(const std::uint8_t* lines, std::uint32_t mask, int fieldFlag);

  VideoInput* Input = nullptr;  // borrowed
  platform::DWORD ThreadId = 0;
  platform::Handle WorkerThread = nullptr;
  platform::Handle QueueEvent = nullptr;

  // Shared between the owner, the field service and the worker.
  std::atomic<bool> Active{false};
  std::atomic<bool> WorkerBusy{false};
  std::atomic<bool> WorkerExit{false};

  // Statistics: written by the worker only, except DroppedCount (the
  // producer only); atomic so that they can be read while capture runs.
  std::atomic<int> FrameCount{0};
  std::atomic<int> DroppedCount{0};
  std::atomic<int> OverwrittenCount{0};
  std::atomic<int> LineMismatchCount{0};
  std::atomic<int> LostCount{0};
  std::atomic<int> ProcessedFields{0};
  std::atomic<int> FramingCodes{0};
  std::atomic<int> FramingCodesError1Bit{0};
  std::atomic<int> FramingCodesErrorXBit{0};

  // Set on the owner's thread while neither producer nor worker uses them
  // (before Active is set, after the worker is idle); published by Active.
  std::uint16_t LineNumbers[2] = {7, 270};
  int ExpectedCounter = -1;  // worker's once running
  std::uint8_t* QueueBase = nullptr;
  std::uint8_t* WritePos = nullptr;  // producer only
  std::uint8_t* ReadPos = nullptr;   // worker only
  std::uint8_t* QueueEnd = nullptr;
  std::atomic<platform::LONG> QueueFill{0};
  int QueueSize = DEFAULT_QUEUE_SIZE;
  int EntrySize = 0;
  int LineBytes = SLICED_LINE_BYTES;
  std::atomic<int> MaxFill{0};
  int VbiLines = 12;
  int ChannelCode = 0;
  std::atomic<int> SettleFields{0};  // lowered by the worker, raised by SetChannel
  int Processing = 1;
  int RawDataMode = 0;
  bool Reinsertion = false;

  // Worker only: the decoded field, the synthesised lines and the record of
  // code 1005. Wave buffer and record sit in flat memory (the device takes
  // 32-bit addresses).
  std::uint8_t Decoded[16 * DECODED_LINE_BYTES] = {};
  std::uint8_t* WaveBuffer = nullptr;
  std::uint32_t* Record = nullptr;
};
