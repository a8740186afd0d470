/*
 * Stands in for the VBI line library. The three extern "C" calls record what they receive in one
 * process-wide LibraryState guarded by a single mutex, and the linecap accessors return copies of
 * that state for tests and tools. LinecapProcessField keeps the last field's bytes. For a 12-line
 * field it also decodes the caption word of the last line into a running text that keeps only the
 * newest CAPTION_TEXT_LIMIT characters. HoldFields makes field calls block on a condition variable
 * until a release or Reset, and FieldsWaiting counts the callers blocked there.
 */
#include "board/Linecap32/Linecap32.h"
#include "board/Linecap32/LinecapObservation.h"

#include <bit>
#include <condition_variable>
#include <mutex>

namespace {

// The line of a 240-line field that carries the captions (field line 21).
constexpr int CAPTION_LINE_INDEX = 11;
// Caption decoding is tried only when a field arrives with exactly this many lines.
constexpr int CAPTION_LINES = 12;

// Every member is read or written only while Mutex is held.
struct LibraryState {
  std::mutex Mutex;
  std::condition_variable Released;
  linecap::Observation Seen;
  std::vector<std::uint8_t> LastField;
  std::string Caption;
  // While Hold is true, LinecapProcessField blocks, and Waiting counts the calls blocked that way.
  bool Hold = false;
  int Waiting = 0;
};

// A function-local static is built on first use, and C++ makes that first construction
// thread-safe.
LibraryState& State() {
  static LibraryState state;
  return state;
}

// Bytes 3..6 of the line, little-endian. For example, 01 02 03 04 gives 0x04030201.
std::uint32_t CaptionWord(const std::uint8_t* line) {
  return std::uint32_t(line[3]) | (std::uint32_t(line[4]) << 8) | (std::uint32_t(line[5]) << 16) |
         (std::uint32_t(line[6]) << 24);
}

}  // namespace

extern "C" int LinecapOpen(std::uint16_t value) {
  LibraryState& state = State();
  std::lock_guard lock(state.Mutex);
  ++state.Seen.OpenCalls;
  state.Seen.OpenValue = value;
  state.Seen.IsOpen = true;
  return 0;
}

extern "C" int LinecapClose() {
  LibraryState& state = State();
  std::lock_guard lock(state.Mutex);
  ++state.Seen.CloseCalls;
  state.Seen.IsOpen = false;
  return 0;
}

extern "C" int LinecapProcessField(std::uint16_t lines, const std::uint8_t* data) {
  LibraryState& state = State();
  std::unique_lock lock(state.Mutex);
  if (state.Hold) {
    ++state.Waiting;
    // The predicate guards against spurious wakeups and keeps waiting if the hold is set again
    // before this caller runs. A held field is counted only after its release.
    state.Released.wait(lock, [&] { return !state.Hold; });
    --state.Waiting;
  }
  // A field is counted and its line count recorded even when data is null.
  ++state.Seen.FieldsReceived;
  state.Seen.LastLines = lines;
  // With no data, the last field is emptied and the caption text is left as it was.
  if (data == nullptr) {
    state.LastField.clear();
    return 0;
  }
  // Copies lines × 64 bytes, so 12 lines give 768 bytes; the caller must supply that many.
  state.LastField.assign(data, data + std::size_t(lines) * linecap::LINE_BYTES);
  if (lines == CAPTION_LINES) {
    const std::uint8_t* line = data + CAPTION_LINE_INDEX * linecap::LINE_BYTES;
    // A zero marker in byte 2 means the field carries no caption word, so nothing is appended.
    if (line[2] != 0) linecap::DecodeCaptionWord(CaptionWord(line), state.Caption);
    // Trims from the front so the newest characters stay. At 4098 characters, the first 2 are
    // erased.
    if (state.Caption.size() > linecap::CAPTION_TEXT_LIMIT)
      state.Caption.erase(0, state.Caption.size() - linecap::CAPTION_TEXT_LIMIT);
  }
  return 0;
}

// The system looks the calls up by these ordinals: 2, 6 and 7.
extern "C" const LinecapOrdinal LinecapOrdinals[3] = {
    {2, "LinecapProcessField", reinterpret_cast<void*>(&LinecapProcessField)},
    {6, "LinecapOpen", reinterpret_cast<void*>(&LinecapOpen)},
    {7, "LinecapClose", reinterpret_cast<void*>(&LinecapClose)},
};

namespace linecap {

Observation Observe() {
  LibraryState& state = State();
  std::lock_guard lock(state.Mutex);
  return state.Seen;
}

std::vector<std::uint8_t> LastField() {
  LibraryState& state = State();
  std::lock_guard lock(state.Mutex);
  return state.LastField;
}

std::string CaptionText() {
  LibraryState& state = State();
  std::lock_guard lock(state.Mutex);
  return state.Caption;
}

void Reset() {
  LibraryState& state = State();
  std::lock_guard lock(state.Mutex);
  state.Seen = Observation{};
  state.LastField.clear();
  state.Caption.clear();
  state.Hold = false;
  // Wakes any held callers so a test that resets without releasing cannot leave them blocked.
  // Waiting is not zeroed here because each waiter decrements it itself.
  state.Released.notify_all();
}

void HoldFields(bool hold) {
  LibraryState& state = State();
  std::lock_guard lock(state.Mutex);
  state.Hold = hold;
  // Only a release wakes waiters. Setting a hold affects calls that arrive afterwards, not ones
  // already past the check.
  if (!hold) state.Released.notify_all();
}

int FieldsWaiting() {
  LibraryState& state = State();
  std::lock_guard lock(state.Mutex);
  return state.Waiting;
}

// Gathers the even word bits into two characters: bit b of the first comes from word bit 2b, and
// bit b of the second from word bit 16+2b. For example, 'A' sent as 0xC1 has popcount 3, which is
// odd, so it is kept, and masking with 0x7F gives 0x41.
int DecodeCaptionWord(std::uint32_t word, std::string& text) {
  int appended = 0;
  for (int half = 0; half < 2; ++half) {
    unsigned character = 0;
    for (int bit = 0; bit < 8; ++bit)
      character |= ((word >> (2 * (8 * half + bit))) & 1u) << bit;
    // Caption characters carry odd parity; a wrong one is dropped as a real
    // decoder would, and so are the control and padding codes.
    if (std::popcount(character) % 2 == 0) continue;
    character &= 0x7F;
    // Only printable characters 0x20..0x7E are appended.
    if (character < 0x20 || character > 0x7E) continue;
    text.push_back(static_cast<char>(character));
    ++appended;
  }
  return appended;
}

}  // namespace linecap
