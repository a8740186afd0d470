// The display controller's scan-out face: the modes it offers, the
// exclusive display mode with its screen block in video memory, and the
// field-by-field choice of what the screen shows.

#include <algorithm>
#include <cinttypes>
#include <cstdarg>

#include "board/Board.h"
#include "board/DeviceMemory.h"
#include "board/display/DisplayController.h"
#include "board/RegisterFile.h"
#include "platform/base/WindowsDirectory.h"

namespace board {

namespace {

constexpr std::uint32_t OFFSET_MASK = BOARD_OFFSET_MASK;
// The bits of 0x84 the desktop needs as they are: the driver's and bit 13.
constexpr std::uint32_t DESKTOP_MASK = CONTROL_DRIVER_BITS | CONTROL_ALTERNATE;
constexpr std::uint32_t TIMING_MASK = CONTROL_DEPTH_MASK | CONTROL_RATE_MASK;
// The fault pattern: magenta and black diagonal stripes, 16 pixels wide.
constexpr std::uint16_t FAULT_COLOUR = 0xF81F;

std::uint32_t DepthBits(platform::DWORD bitsPerPixel) {
  switch (bitsPerPixel) {
    case 8:
      return 0x00;
    case 16:
      return CONTROL_DEPTH_16;
    default:
      return 0x20;
  }
}

// The display bits of 0x84 that show mode: on, its depth and its rate.
std::uint32_t ModeControl(const platform::DisplayMode& mode) {
  const std::uint32_t rate = std::min<platform::DWORD>(mode.RefreshRate, 0xFF);
  return CONTROL_DISPLAY_ON | DepthBits(mode.BitsPerPixel) | (rate << CONTROL_RATE_SHIFT);
}

bool Overlap(std::uint32_t a, std::uint32_t aBytes, std::uint32_t b, std::uint32_t bBytes) {
  return std::uint64_t(a) < std::uint64_t(b) + bBytes && std::uint64_t(b) < std::uint64_t(a) + aBytes;
}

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
  const std::string log = board_.Settings().ScanoutLog;
  RegisterFile& registers = board_.Registers();
  std::lock_guard lock(scanoutMutex_);
  if (log != scanoutLogPath_ || (scanoutLog_ == nullptr && !log.empty())) {
    if (scanoutLog_ != nullptr) std::fclose(scanoutLog_);
    scanoutLog_ = nullptr;
    scanoutLogPath_ = log;
    if (!log.empty()) {
      const std::string path = platform::ResolveInWindowsDirectory(log.c_str());
      scanoutLog_ = std::fopen(path.c_str(), "a");
      if (scanoutLog_ == nullptr)
        std::fprintf(stderr, "zolsim.ini: [Display] ScanoutLog=%s cannot be opened\n", log.c_str());
    }
  }
  EndField();
  // The driver knows the timing and depth of the mode, not where the
  // caller's pages are: both bases are left for the caller to set, and
  // until then the screen is black. Bits of 0x84 it does not own stay.
  registers.Store(REG_DISPLAY_BASE0, 0);
  registers.Store(REG_DISPLAY_BASE1, 0);
  registers.Replace(REG_DISPLAY_CONTROL, ModeControl(mode), ~CONTROL_DRIVER_BITS);
  modeSet_ = true;
  mode_ = mode;
  screenOffset_ = offset;
  Log("%" PRIu64 " mode %ux%ux%u@%u\n", field_.load(), mode.Width, mode.Height, mode.BitsPerPixel,
      mode.RefreshRate);
  // The rest of the field now being shown is the mode's.
  if (field_.load() > 0) {
    fieldInMode_ = true;
    shown_.Torn = false;
    Evaluate();
  }
  return offset;
}

void DisplayController::LeaveDisplayMode() {
  std::lock_guard lock(scanoutMutex_);
  if (!modeSet_) return;
  // The field ends in the mode as the registers stand now, so what the
  // caller wrote last before giving the mode up is scanned out too.
  EndField();
  Log("%" PRIu64 " mode desktop\n", field_.load());
  board_.Memory().Free(screenOffset_);
  board_.Registers().Replace(REG_DISPLAY_CONTROL, CONTROL_RESET, ~CONTROL_DRIVER_BITS);
  modeSet_ = false;
  screenOffset_ = NO_OFFSET;
  if (field_.load() > 0) Evaluate();
}

bool DisplayController::CurrentDisplayMode(platform::DisplayMode* mode, std::uint32_t* screenOffset) {
  std::lock_guard lock(scanoutMutex_);
  if (mode != nullptr) *mode = mode_;
  if (screenOffset != nullptr) *screenOffset = screenOffset_;
  return modeSet_;
}

bool DisplayController::LastScanout(platform::ScanoutState* state) {
  std::lock_guard lock(scanoutMutex_);
  if (!modeSet_ || !fieldInMode_) return false;
  if (state != nullptr) *state = shown_;
  return true;
}

bool DisplayController::CopyScanout(platform::ScanoutState* state, std::uint8_t* pixels,
                                    platform::LONG pitch, platform::DWORD width,
                                    platform::DWORD height) {
  platform::ScanoutState shown;
  {
    std::lock_guard lock(scanoutMutex_);
    if (!modeSet_ || !fieldInMode_ || mode_.Width != width || mode_.Height != height) return false;
    shown = shown_;
  }
  // The page may be freed meanwhile; video memory stays mapped, so the copy
  // shows what it holds, as a screen would.
  const std::uint8_t* page = board_.Memory().Base() + shown.Offset;
  for (std::uint32_t y = 0; y < height; ++y) {
    std::uint8_t* line = pixels + static_cast<std::ptrdiff_t>(y) * pitch;
    switch (shown.Picture) {
      case platform::ScanoutPicture::Page:
        DeviceMemory::Copy(line, page + static_cast<std::size_t>(y) * shown.Pitch, std::size_t(width) * 2);
        break;
      case platform::ScanoutPicture::Black:
        std::fill_n(line, std::size_t(width) * 2, std::uint8_t(0));
        break;
      case platform::ScanoutPicture::FaultPattern:
        for (std::uint32_t x = 0; x < width; ++x) {
          const std::uint16_t colour = ((x + y) / 16) % 2 == 0 ? FAULT_COLOUR : 0;
          line[2 * x] = static_cast<std::uint8_t>(colour);
          line[2 * x + 1] = static_cast<std::uint8_t>(colour >> 8);
        }
        break;
    }
  }
  if (state != nullptr) *state = shown;
  return true;
}

std::uint64_t DisplayController::FieldNumber() { return field_.load(); }

ScanoutCounts DisplayController::Counts() {
  std::lock_guard lock(scanoutMutex_);
  return counts_;
}

void DisplayController::ResetScanout() {
  std::lock_guard lock(scanoutMutex_);
  field_ = 0;
  fieldInMode_ = false;
  fieldDesktopFault_ = false;
  shown_ = platform::ScanoutState{};
  counts_ = ScanoutCounts{};
  blits_.clear();
  if (scanoutLog_ != nullptr) std::fclose(scanoutLog_);
  scanoutLog_ = nullptr;
  scanoutLogPath_.clear();
}

void DisplayController::ShowField(std::uint64_t field, int parity) {
  std::lock_guard lock(scanoutMutex_);
  // A write whose register already holds its value but whose notice is
  // still on its way belongs to the field that ends here.
  if (field_.load() > 0) Evaluate();
  EndField();
  // The blitter has finished what was queued before this field.
  std::erase_if(blits_, [field](const Blit& blit) { return blit.Field < field; });
  field_ = field;
  shown_ = platform::ScanoutState{};
  shown_.Field = field;
  shown_.Parity = parity;
  fieldInMode_ = modeSet_;
  Evaluate();
}

void DisplayController::DisplayRegisterWritten(std::uint32_t offset) {
  (void)offset;
  std::lock_guard lock(scanoutMutex_);
  if (field_.load() > 0) Evaluate();
}

void DisplayController::BlitQueued(std::uint64_t id, const platform::BlitRecord& record) {
  if (record.DestinationBytes == 0) return;
  std::lock_guard lock(scanoutMutex_);
  blits_.push_back(Blit{id, record.DestinationOffset, record.DestinationBytes, field_.load()});
  if (fieldInMode_ && shown_.Picture == platform::ScanoutPicture::Page &&
      Overlap(record.DestinationOffset, record.DestinationBytes, shown_.Offset,
              static_cast<std::uint32_t>(shown_.Pitch) * shown_.Mode.Height))
    shown_.Torn = true;
}

void DisplayController::BlitDone(std::uint64_t id) {
  std::lock_guard lock(scanoutMutex_);
  std::erase_if(blits_, [id](const Blit& blit) { return blit.Id == id; });
}

bool DisplayController::InFlight(std::uint32_t offset, std::uint32_t bytes) const {
  return std::any_of(blits_.begin(), blits_.end(),
                     [&](const Blit& blit) { return Overlap(blit.Offset, blit.Bytes, offset, bytes); });
}

void DisplayController::Evaluate() {
  const RegisterFile& registers = board_.Registers();
  const std::uint32_t control = registers.Read32(REG_DISPLAY_CONTROL);
  const bool alternate = (control & CONTROL_ALTERNATE) != 0;
  const std::uint32_t base =
      registers.Read32(alternate && shown_.Parity == 1 ? REG_DISPLAY_BASE1 : REG_DISPLAY_BASE0) & OFFSET_MASK;
  shown_.Control = control;
  shown_.Offset = base;
  if (!modeSet_) {
    if ((control & DESKTOP_MASK) != (CONTROL_RESET & DESKTOP_MASK)) fieldDesktopFault_ = true;
    return;
  }
  shown_.Mode = mode_;
  shown_.Pitch = static_cast<platform::LONG>(mode_.Width * 2);
  const std::uint32_t bytes = mode_.Width * 2 * mode_.Height;
  if ((control & CONTROL_DISPLAY_ON) == 0) {
    shown_.Picture = platform::ScanoutPicture::Black;
  } else if ((control & TIMING_MASK) != (ModeControl(mode_) & TIMING_MASK)) {
    shown_.Picture = platform::ScanoutPicture::FaultPattern;
  } else if (!board_.Memory().Holds(base, bytes)) {
    shown_.Picture = platform::ScanoutPicture::Black;
  } else {
    shown_.Picture = platform::ScanoutPicture::Page;
    if (InFlight(base, bytes)) shown_.Torn = true;
  }
}

void DisplayController::EndField() {
  if (fieldInMode_) {
    ++counts_.Fields;
    std::string faults;
    if (shown_.Torn) {
      ++counts_.Torn;
      faults += " torn";
    }
    if ((shown_.Control & CONTROL_DISPLAY_ON) == 0) {
      ++counts_.Blank;
      faults += " blank";
    } else if (shown_.Picture == platform::ScanoutPicture::FaultPattern) {
      ++counts_.Control;
      faults += " control";
    } else if (shown_.Picture == platform::ScanoutPicture::Black) {
      ++counts_.NoPage;
      faults += " nopage";
    }
    Log("%" PRIu64 " %d 0x%08X 0x%06X%s\n", shown_.Field, shown_.Parity, shown_.Control, shown_.Offset,
        faults.c_str());
  } else if (fieldDesktopFault_) {
    ++counts_.Desktop;
    Log("%" PRIu64 " %d 0x%08X 0x%06X desktop\n", shown_.Field, shown_.Parity, shown_.Control, shown_.Offset);
  }
  fieldInMode_ = false;
  fieldDesktopFault_ = false;
}

void DisplayController::Log(const char* format, ...) {
  if (scanoutLog_ == nullptr) return;
  va_list arguments;
  va_start(arguments, format);
  std::vfprintf(scanoutLog_, format, arguments);
  va_end(arguments);
  // Line by line, so the log can be followed while the board runs.
  std::fflush(scanoutLog_);
}

}  // namespace board
