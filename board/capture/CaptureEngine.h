#pragma once
// The decoder's capture engine. Once per field period of the decoder's
// standard (absolute deadlines), alternating parity 0 and 1:
//   1. With the code-20 list active, at each parity-0 field the device
//      programs the next pair of buffer words (A0/B0, A1/B1, ...) into 0xD0
//      and 0xD4 (keeping 0xD4's enable bits as they are).
//   2. If the decoder delivers fields (opened and started through 0x150)
//      and bit 30 of 0xD4 is set, the field goes into video memory: parity
//      0 at word B, parity 1 at word A (bits 0-22 = offset / 8). The words
//      are decoded in full and a field they do not describe exactly is
//      refused (not written, counted): word A needs its enable (bit 30), a
//      line count (bits 24-25: 01 = 240, 11 = 288) equal to the decoder's,
//      a width class (bits 27-28) of 00, 01 or 10 and bits 23, 26, 31
//      clear; word B's bits 23-29 and 31 must read 0x19000000; and the
//      whole field must lie inside video memory. The line pitch comes from
//      word A's width class (640, 768 or 800 pixels x 2 bytes); in frame
//      mode (bit 29 of word A) line k of the field lands at start + k x 2 x
//      pitch, else at start + k x pitch.
//      Surface line k is field line WindowTop + k: VBI rows (VbiSource)
//      above the video window's first line, then the source field scaled to
//      the video window (FieldScaler). What the decoder sees is what the
//      selected input pin and mode carry (Board::Input, [Inputs]): each
//      input its own picture, a pin with nothing connected (or a pin or
//      mode the decoder does not have) no signal, a signal read in the
//      wrong mode without its colour.
//   3. The field flag (bit 9 for parity 0, bit 8 for parity 1) is set in
//      0x44 when its enable bit (25, 24) is set. With a field event
//      registered (code 7) the device's interrupt handler takes the flags
//      into its own status word (code 9) and signals the event. A field that
//      completes while the status of an earlier one is still unread, or
//      after one whose interrupt was missed, is reported as following lost
//      fields in the form [Faults] LostFieldReport chooses: its flag and bit
//      0, both flags, or both flags and bit 0.
// [Faults] LoseFieldEvery=N: every Nth field is completed but not
// signalled; its flag is still standing when the next field raises its own,
// so with interrupts the next status reports the loss, and the 2 ms poll
// finds both flags at once (LostFieldReport=bit0: on the polling path the
// lost field's flag is not raised at all, so the poll sees the same parity
// twice). A field period the engine overran (a video source too slow to
// deliver in time) is lost the same way.
//
// The engine thread runs from Start to Stop (the kernel device's first open
// to its last close). RunField does one field on the caller's thread, for
// tests that want exact control while the thread is not running.

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "board/BoardSettings.h"
#include "platform/base/Types.h"

namespace board {

class Board;
class VideoSource;
struct DecoderState;

// Where a field went, for tests.
struct WrittenField {
  bool Valid = false;
  std::uint32_t Frame = 0;
  int Parity = 0;
  std::uint32_t Offset = 0;    // board offset of surface line 0 of this field
  int LineStep = 0;            // bytes from one line of the field to the next
  int Pitch = 0;               // bytes of one surface line (width class)
  int WindowTop = 0;           // field line of surface line 0
  int VideoRow = 0;            // surface row of the first active line
  int Lines = 0;               // active lines written
  int Width = 0;               // active pixels per line
  int LinesPerField = 0;
};

class CaptureEngine {
 public:
  // How many field periods a source may take to render one field before the
  // periods it overran count as lost fields. A sanitizer build slows every
  // source down by its instrumentation, which is not the source's fault.
#ifdef ZOL_INSTRUMENTED
  static constexpr int SLOW_SOURCE_ALLOWANCE = 10;
#else
  static constexpr int SLOW_SOURCE_ALLOWANCE = 1;
#endif

  explicit CaptureEngine(Board& board);
  ~CaptureEngine();
  CaptureEngine(const CaptureEngine&) = delete;
  CaptureEngine& operator=(const CaptureEngine&) = delete;

  // Starts or stops the field thread; both idempotent, and safe to call
  // from several threads at once (the kernel device opens and closes on
  // whichever thread the driver calls from).
  void Start();
  void Stop();
  bool Running() const;

  // One field now, on the caller's thread. Not while the thread runs.
  void RunField();

  // Code 7: signal event (a reference is taken) after every field; null ends it.
  void SetFieldEvent(platform::Handle event);
  bool HasFieldEvent() const;
  // Code 20: four words A0 A1 B0 B1 to alternate frame by frame; null stops.
  void SetBufferList(const std::uint32_t* words);
  // Code 9: the field flags of 0x44 (bits 8, 9) with bit 0 or both flags
  // after lost fields (LostFieldReport), and with the code-20 list the
  // buffer the device has switched to in bits 16-31. The reported flags
  // are cleared (acknowledged).
  std::uint32_t TakeStatus();

  // Counters since the last ResetCounters.
  std::uint64_t FieldsCompleted() const { return completed_.load(); }  // every tick
  std::uint64_t FieldsWritten() const { return written_.load(); }      // into memory
  // Fields lost: completed unacknowledged, or overtaken while their status
  // was unread.
  std::uint64_t FieldsLost() const { return lost_.load(); }
  // Fields the buffer words did not describe (capture enabled, decoder
  // running, but not written).
  std::uint64_t FieldsRefused() const { return refused_.load(); }
  // Code-9 status calls so far (a test can tell that a field service has
  // made the status call it starts with).
  std::uint64_t StatusQueries() const { return statusQueries_.load(); }
  // When the last field became visible to the system: its event signalled
  // (interrupts) or its flag raised in 0x44 (polling). A latency measured
  // from here leaves out the engine's own work on the field.
  std::chrono::steady_clock::time_point LastSignalled() const {
    return std::chrono::steady_clock::time_point(
        std::chrono::steady_clock::duration(lastSignalled_.load()));
  }
  void ResetCounters();
  // Field numbering restarts at frame 0, parity 0.
  void ResetSequence();

  WrittenField LastWritten(int parity) const;
  // Waits until FieldsCompleted() reaches count; false after timeout.
  bool WaitForFields(std::uint64_t count, std::chrono::milliseconds timeout) const;

 private:
  void ThreadMain();
  void DoField();
  // A field period the engine overran: the field is not written and
  // completes unacknowledged (lost).
  void SkipField();
  // Raises the field's flag and signals the event; a missed field's flag
  // stands unacknowledged (with interrupts) or, on the polling path, comes
  // up with the next field's (or never, LostFieldReport=bit0).
  void CompleteField(int parity, bool missed);
  // False when the buffer words do not describe a field the engine can write.
  bool WriteField(int parity, std::uint32_t frame, const DecoderState& decoder,
                  VideoSource& source, bool noColour);
  void ProgramNextBuffers();

  Board& board_;
  std::thread thread_;
  std::mutex control_;  // one Start or Stop at a time: a thread is joined once
  mutable std::mutex mutex_;  // guards event_, list_, waits
  mutable std::condition_variable wake_;       // stop requests
  mutable std::condition_variable fieldDone_;  // WaitForFields
  bool stop_ = false;
  platform::Handle event_ = nullptr;
  bool listActive_ = false;
  std::uint32_t list_[4] = {};
  std::uint32_t currentBuffer_ = 0;  // pair in use by the frame being captured
  std::uint32_t switchedTo_ = 0;     // reported in code 9
  std::uint32_t pending_ = 0;        // interrupt handler's status, until code 9 reads it
  std::uint32_t pendingBuffer_ = 0;  // the switched-to buffer when pending_ was taken
  // Missed fields since the last one completed: on the polling path the
  // flags to raise with the next field's, with interrupts the flags they
  // left standing in 0x44 (counted as lost already), and whether any was
  // missed at all.
  std::uint32_t missedFlags_ = 0;
  std::uint32_t missedStanding_ = 0;
  bool missedSince_ = false;
  std::atomic<int> lostForm_{0};  // BoardSettings::LostFieldForm of the current field

  std::atomic<std::uint64_t> fieldIndex_{0};  // frame = index / 2, parity = index % 2
  std::atomic<std::uint64_t> completed_{0};
  std::atomic<std::uint64_t> written_{0};
  std::atomic<std::uint64_t> lost_{0};
  std::atomic<std::uint64_t> refused_{0};
  std::atomic<std::uint64_t> statusQueries_{0};
  std::atomic<std::chrono::steady_clock::rep> lastSignalled_{0};
  WrittenField last_[2];

  // The field thread (or RunField's caller) only: one source field and one
  // surface row, prepared here before they are copied into video memory.
  std::vector<std::uint8_t> field_;
  std::vector<std::uint8_t> row_;
  // How long the source took for the last field (zero when none was
  // rendered).
  std::chrono::steady_clock::duration renderTime_{};
  std::shared_ptr<VideoSource> noSignal_;
};

}  // namespace board
