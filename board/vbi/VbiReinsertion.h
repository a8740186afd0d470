#pragma once
// The device's VBI line re-insertion: the settings given by control codes
// 1002 (line kind), 1003 (bytes per line) and 1004 (channel code), and every
// line set submitted with code 1005, kept in a list for inspection.
//
// Any thread; an internal lock guards the list.

#include <cstdint>
#include <functional>
#include <mutex>
#include <vector>

#include "board/vbi/VbiSlicer.h"

namespace board {

struct ReinsertionSubmission {
  std::uint32_t LineMask = 0;   // bit n: output line n
  std::uint32_t FieldFlag = 0;
  std::uint32_t Reserved = 0;   // the record's fourth word
  std::uint32_t LineBytes = 0;  // bytes per line at the time (code 1003)
  std::uint32_t LineKind = 0;   // line kind at the time (code 1002)
  bool WhileOff = false;        // re-insertion was off (code 1001 answered 0)
  // popcount(LineMask) lines of LineBytes bytes, copied at submission.
  std::vector<std::uint8_t> Lines;
  // The lines as the board's slicer reads them back from the waveforms
  // (board/VbiSlicer.h), in increasing line order. None is valid when the
  // line kind does not match the bytes per line (synthesised lines of 1300
  // bytes, or raw lines of 1100): the output was set up for another form.
  std::vector<SlicedLine> Sliced;
};

// Code 1002's line kinds.
inline constexpr std::uint32_t LINE_KIND_SYNTHESISED = 0x4000000;
inline constexpr std::uint32_t LINE_KIND_RAW = 0x389249A;

class VbiReinsertion {
 public:
  void SetLineKind(std::uint32_t kind);
  void SetLineBytes(std::uint32_t bytes);
  void SetChannel(std::uint32_t code);
  // The 16-byte record of code 1005: address of the line data, line mask,
  // field flag, 0. Copies the lines (nothing when the data address is 0).
  // on: whether re-insertion was on; lines submitted while off are kept but
  // counted.
  void Submit(const std::uint32_t record[4], bool on = true);
  std::uint64_t SubmissionsWhileOff() const;

  std::uint32_t LineKind() const;
  std::uint32_t LineBytes() const;
  std::uint32_t Channel() const;
  std::vector<ReinsertionSubmission> Submissions() const;
  void Clear();

  // Called for every submission, in order, on the submitting thread, with
  // the internal lock held (it must not call back into this object). An
  // empty function removes the hook. Clear keeps it.
  using SubmissionHook = std::function<void(const ReinsertionSubmission&)>;
  void SetSubmissionHook(SubmissionHook hook);

  // Submissions kept at most; older ones are dropped first.
  static constexpr std::size_t KEEP = 256;

 private:
  mutable std::mutex mutex_;
  std::uint32_t lineKind_ = 0;
  std::uint32_t lineBytes_ = 0;
  std::uint32_t channel_ = 0;
  std::uint64_t whileOff_ = 0;
  std::vector<ReinsertionSubmission> submissions_;
  SubmissionHook hook_;
};

}  // namespace board
