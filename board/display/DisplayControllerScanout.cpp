// The display controller's scan-out face: the modes it offers, the
// exclusive display mode with its screen block in video memory, and the
// field-by-field choice of the page shown.

#include <cinttypes>

#include "board/Board.h"
#include "board/DeviceMemory.h"
#include "board/display/DisplayController.h"
#include "board/RegisterFile.h"
#include "platform/base/WindowsDirectory.h"

namespace board {

namespace {

constexpr std::uint32_t CONTROL_ALTERNATE = 0x2000;  // bit 13 of 0x84
constexpr std::uint32_t OFFSET_MASK = 0x7FFFFF;      // 23-bit board offsets

}  // namespace

std::vector<platform::DisplayMode> DisplayController::OfferedModes() {
  return board_.Settings().DisplayModes;
}

std::vector<platform::DisplayMode> DisplayController::DisplayModes() { return OfferedModes(); }

platform::HRESULT DisplayController::StepResult(platform::DisplayStep step, int index) {
  const BoardSettings settings = board_.Settings();
  switch (step) {
    case platform::DisplayStep::CooperativeLevel:
      return static_cast<platform::HRESULT>(settings.CooperativeLevelResult);
    case platform::DisplayStep::SetMode:
      return static_cast<platform::HRESULT>(settings.DisplayModeResult);
    case platform::DisplayStep::CreateSurface:
      return index == settings.FailSurface ? static_cast<platform::HRESULT>(settings.SurfaceResult) : 0;
    case platform::DisplayStep::LockSurface:
      return index == settings.FailLock ? static_cast<platform::HRESULT>(settings.LockResult) : 0;
  }
  return 0;
}

std::uint32_t DisplayController::EnterDisplayMode(const platform::DisplayMode& mode) {
  LeaveDisplayMode();
  const std::uint32_t pitch = mode.Width * 2;
  const std::uint32_t offset = board_.Memory().Allocate(pitch * mode.Height);
  if (offset == NO_OFFSET) return NO_OFFSET;
  // A mode change starts on a black screen, whatever the memory held.
  DeviceMemory::Fill(board_.Memory().Address(offset), 0, std::size_t(pitch) * mode.Height);
  // The driver points both display bases at the new screen, so the mode
  // starts out showing it whatever the registers held before.
  RegisterFile& registers = board_.Registers();
  registers.Store(REG_DISPLAY_BASE0, offset);
  registers.Store(REG_DISPLAY_BASE1, offset);
  const std::string log = board_.Settings().ScanoutLog;
  std::lock_guard lock(scanoutMutex_);
  modeSet_ = true;
  mode_ = mode;
  screenOffset_ = offset;
  last_ = platform::ScanoutState{};
  if (!log.empty()) {
    const std::string path = platform::ResolveInWindowsDirectory(log.c_str());
    scanoutLog_ = std::fopen(path.c_str(), "a");
    if (scanoutLog_ == nullptr) std::fprintf(stderr, "zolsim.ini: [Display] ScanoutLog=%s cannot be opened\n", log.c_str());
  }
  return offset;
}

void DisplayController::LeaveDisplayMode() {
  std::lock_guard lock(scanoutMutex_);
  if (!modeSet_) return;
  board_.Memory().Free(screenOffset_);
  if (scanoutLog_ != nullptr) std::fclose(scanoutLog_);
  scanoutLog_ = nullptr;
  modeSet_ = false;
  screenOffset_ = NO_OFFSET;
}

bool DisplayController::CurrentDisplayMode(platform::DisplayMode* mode, std::uint32_t* screenOffset) {
  std::lock_guard lock(scanoutMutex_);
  if (mode != nullptr) *mode = mode_;
  if (screenOffset != nullptr) *screenOffset = screenOffset_;
  return modeSet_;
}

bool DisplayController::LastScanout(platform::ScanoutState* state) {
  std::lock_guard lock(scanoutMutex_);
  if (!modeSet_ || last_.Field == 0) return false;
  if (state != nullptr) *state = last_;
  return true;
}

void DisplayController::ShowField(std::uint64_t field, int parity) {
  std::lock_guard lock(scanoutMutex_);
  if (!modeSet_) return;
  RegisterFile& registers = board_.Registers();
  const std::uint32_t control = registers.Read32(REG_DISPLAY_CONTROL);
  const bool alternate = (control & CONTROL_ALTERNATE) != 0;
  const std::uint32_t base =
      registers.Read32(alternate && parity == 1 ? REG_DISPLAY_BASE1 : REG_DISPLAY_BASE0) & OFFSET_MASK;
  last_.Field = field;
  last_.Parity = parity;
  last_.Control = control;
  last_.Offset = base;
  last_.Mode = mode_;
  last_.Pitch = static_cast<platform::LONG>(mode_.Width * 2);
  if (scanoutLog_ != nullptr) {
    std::fprintf(scanoutLog_, "%" PRIu64 " %d 0x%08X 0x%06X\n", field, parity, control, base);
    std::fflush(scanoutLog_);
  }
}

}  // namespace board
