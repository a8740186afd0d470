#include "board/display/DisplayController.h"

#include "board/display/BlitEngine.h"
#include "board/Board.h"

namespace board {

DisplayController::DisplayController(Board& board) : board_(board) {}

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
