/*
 * Passes the DisplayDevice calls for video memory to the board's memory and the blit calls to the
 * shared BlitEngine. The constructor registers this object as the register file's display observer
 * and as the engine's listener, and the destructor undoes both before closing the scan-out log.
 */
#include "board/display/DisplayController.h"

#include "board/display/BlitEngine.h"
#include "board/Board.h"

namespace board {

// The blit engine is made here, inside the board's construction, so it
// outlives the board and the listener can be taken back at the end.
DisplayController::DisplayController(Board& board) : board_(board) {
  board_.Registers().SetDisplayObserver(this);
  BlitEngine::Instance().SetListener(this);
}

DisplayController::~DisplayController() {
  // The listener is removed first because the engine lives on and would otherwise call this object
  // after it is destroyed.
  BlitEngine::Instance().SetListener(nullptr);
  board_.Registers().SetDisplayObserver(nullptr);
  // The log is closed under scanoutMutex_, which guards scanoutLog_ for the scan-out.
  std::lock_guard lock(scanoutMutex_);
  if (scanoutLog_ != nullptr) std::fclose(scanoutLog_);
  scanoutLog_ = nullptr;
}

std::uint32_t DisplayController::AllocateVideoMemory(std::uint32_t bytes) {
  return board_.Memory().Allocate(bytes);
}

void DisplayController::FreeVideoMemory(std::uint32_t offset) { board_.Memory().Free(offset); }

std::uint8_t* DisplayController::VideoMemoryAddress(std::uint32_t offset) {
  return board_.Memory().Address(offset);
}

std::uint32_t DisplayController::VideoMemoryOffsetOf(const void* address) {
  return board_.Memory().OffsetOf(address);
}

std::uint32_t DisplayController::VideoMemoryTotal() { return board_.Memory().TotalBytes(); }

std::uint32_t DisplayController::VideoMemoryFree() { return board_.Memory().FreeBytes(); }

// Unlike FourccBlits, which uses the board's loaded settings, this reloads the settings file at
// every call.
bool DisplayController::DirectDrawDriver() { return BoardSettings::Load().DirectDraw; }

bool DisplayController::FourccBlits() { return board_.Settings().FourccBlit; }

bool DisplayController::CanBlit() { return BlitEngine::Instance().CanBlit(); }

bool DisplayController::BlitIdle() { return BlitEngine::Instance().Idle(); }

bool DisplayController::SubmitBlit(const platform::BlitRecord& record, BlitWork work) {
  return BlitEngine::Instance().Submit(record, std::move(work));
}

void DisplayController::RunBlitAndWait(const platform::BlitRecord& record, BlitWork work) {
  BlitEngine::Instance().RunAndWait(record, std::move(work));
}

}  // namespace board
