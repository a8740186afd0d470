/*
 * Keeps the VBI re-insertion settings and a bounded list of line submissions, all behind one
 * mutex. The setters store line kind, bytes per line and channel code, and Submit takes a snapshot
 * of those values into each entry, so a setting changed later leaves earlier entries as they were.
 * Submit copies the line data from its flat address and slices it. It then runs the hook and
 * appends the entry. Clear resets the settings, the list and the off count, and keeps the hook.
 */
#include "board/vbi/VbiReinsertion.h"

#include <bit>

#include "platform/base/FlatMemory.h"

namespace board {

void VbiReinsertion::SetLineKind(std::uint32_t kind) {
  std::lock_guard lock(mutex_);
  lineKind_ = kind;
}

void VbiReinsertion::SetLineBytes(std::uint32_t bytes) {
  std::lock_guard lock(mutex_);
  lineBytes_ = bytes;
}

void VbiReinsertion::SetChannel(std::uint32_t code) {
  std::lock_guard lock(mutex_);
  channel_ = code;
}

void VbiReinsertion::Submit(const std::uint32_t record[4], bool on) {
  std::lock_guard lock(mutex_);
  // Once the record is full, the oldest entry's line buffer is reused: a
  // fresh one for every field cost the submitting thread page faults.
  std::vector<std::uint8_t> lines;
  // At KEEP entries the oldest is dropped from the front. Its line buffer moves here, and clear()
  // below keeps the buffer's capacity for the copy.
  if (submissions_.size() >= KEEP) {
    lines = std::move(submissions_.front().Lines);
    submissions_.erase(submissions_.begin());
  }
  lines.clear();
  ReinsertionSubmission submission;
  submission.Lines = std::move(lines);
  submission.LineMask = record[1];
  submission.FieldFlag = record[2];
  submission.Reserved = record[3];
  submission.LineBytes = lineBytes_;
  submission.LineKind = lineKind_;
  submission.WhileOff = !on;
  // Counted even though the entry is still kept, so callers can tell how many submissions came
  // while re-insertion was off.
  if (!on) ++whileOff_;
  if (record[0] != 0) {
    const auto* data = static_cast<const std::uint8_t*>(platform::FromFlat(record[0]));
    // One block per set mask bit. For example, mask 0x7 with 1100-byte lines copies 3 × 1100 =
    // 3300 bytes.
    const std::size_t bytes = std::size_t(std::popcount(record[1])) * lineBytes_;
    submission.Lines.assign(data, data + bytes);
    // Slices the stored copy rather than the caller's memory, so Sliced and Lines describe the
    // same bytes.
    submission.Sliced = SliceSubmission(submission.LineMask, submission.Lines.data(), lineBytes_);
    // A line kind that disagrees with the byte count leaves Lines intact but marks every sliced
    // line invalid.
    const bool formMatches = (lineKind_ == LINE_KIND_SYNTHESISED && lineBytes_ == VBI_SYNTH_LINE_BYTES) ||
                             (lineKind_ == LINE_KIND_RAW && lineBytes_ == VBI_RAW_LINE_BYTES);
    if (!formMatches)
      for (SlicedLine& line : submission.Sliced) line.Valid = false;
  }
  // Runs under the lock, before the entry joins the list.
  if (hook_) hook_(submission);
  submissions_.push_back(std::move(submission));
}

std::uint32_t VbiReinsertion::LineKind() const {
  std::lock_guard lock(mutex_);
  return lineKind_;
}

std::uint32_t VbiReinsertion::LineBytes() const {
  std::lock_guard lock(mutex_);
  return lineBytes_;
}

std::uint32_t VbiReinsertion::Channel() const {
  std::lock_guard lock(mutex_);
  return channel_;
}

std::uint64_t VbiReinsertion::SubmissionsWhileOff() const {
  std::lock_guard lock(mutex_);
  return whileOff_;
}

std::vector<ReinsertionSubmission> VbiReinsertion::Submissions() const {
  std::lock_guard lock(mutex_);
  return submissions_;
}

void VbiReinsertion::SetSubmissionHook(SubmissionHook hook) {
  std::lock_guard lock(mutex_);
  hook_ = std::move(hook);
}

void VbiReinsertion::Clear() {
  std::lock_guard lock(mutex_);
  submissions_.clear();
  lineKind_ = lineBytes_ = channel_ = 0;
  whileOff_ = 0;
}

}  // namespace board
