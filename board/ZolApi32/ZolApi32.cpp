/*
 * Exposes the decoder's control calls as C entry points, each forwarding its 16-bit arguments to
 * the Board singleton's decoder and returning the decoder's status unchanged. ZolApi32ByOrdinal
 * looks the same functions up by export ordinal through a fixed table.
 */
#include "board/ZolApi32/ZolApi32.h"

#include "board/Board.h"

namespace {

board::Decoder& TheDecoder() { return board::Board::Instance().GetDecoder(); }

struct OrdinalEntry {
  int Ordinal;
  ZolApi32Proc Proc;
};

}  // namespace

extern "C" {

std::uint16_t ZolOpen(void) {
  // The status ZolOpen returns is taken from the board settings and narrowed to 16 bits before the
  // decoder sees it.
  const int result = board::Board::Instance().Settings().DecoderOpenResult;
  return TheDecoder().Open(static_cast<std::uint16_t>(result));
}

std::uint16_t ZolWriteRegister(std::uint16_t address, std::uint16_t value) {
  board::Board& board = board::Board::Instance();
  // The decoder is told whether the capture-enable bit of buffer word B is set at the moment of
  // the write.
  const bool captureEnabled =
      (board.Registers().Read32(board::REG_BUFFER_B) & board::BUFFER_CAPTURE_ENABLE) != 0;
  return board.GetDecoder().WriteRegister(address, value, captureEnabled);
}

std::uint16_t ZolSetWindow(std::uint16_t window, std::uint16_t a, std::uint16_t b, std::uint16_t c,
                           std::uint16_t d, std::uint16_t e, std::uint16_t f, std::uint16_t g,
                           std::uint16_t h) {
  // The eight window values go to the decoder as one list, in argument order.
  return TheDecoder().SetWindow(window, {a, b, c, d, e, f, g, h});
}

std::uint16_t ZolSelectInput(std::uint16_t pin, std::uint16_t mode) {
  return TheDecoder().SelectInput(pin, mode);
}

std::uint16_t ZolSetStandard(std::uint16_t code) { return TheDecoder().SetStandard(code); }

std::uint16_t ZolPrepareVbi(std::uint16_t a, std::uint16_t b) {
  return TheDecoder().PrepareVbi(a, b);
}

std::uint16_t ZolSetVbiOutput(std::uint16_t kind, std::uint16_t n) {
  return TheDecoder().SetVbiOutput(kind, n);
}

std::uint16_t ZolSetPictureAttribute(std::uint16_t one, std::uint16_t attribute,
                                     std::uint16_t value) {
  return TheDecoder().SetPictureAttribute(one, attribute, value);
}

ZolApi32Proc ZolApi32ByOrdinal(int ordinal) {
  static const OrdinalEntry table[] = {
      {ZOLAPI32_ORDINAL_SET_PICTURE_ATTRIBUTE, reinterpret_cast<ZolApi32Proc>(&ZolSetPictureAttribute)},
      {ZOLAPI32_ORDINAL_SET_WINDOW, reinterpret_cast<ZolApi32Proc>(&ZolSetWindow)},
      {ZOLAPI32_ORDINAL_SELECT_INPUT, reinterpret_cast<ZolApi32Proc>(&ZolSelectInput)},
      {ZOLAPI32_ORDINAL_SET_STANDARD, reinterpret_cast<ZolApi32Proc>(&ZolSetStandard)},
      {ZOLAPI32_ORDINAL_PREPARE_VBI, reinterpret_cast<ZolApi32Proc>(&ZolPrepareVbi)},
      {ZOLAPI32_ORDINAL_OPEN, reinterpret_cast<ZolApi32Proc>(&ZolOpen)},
      {ZOLAPI32_ORDINAL_SET_VBI_OUTPUT, reinterpret_cast<ZolApi32Proc>(&ZolSetVbiOutput)},
      {ZOLAPI32_ORDINAL_WRITE_REGISTER, reinterpret_cast<ZolApi32Proc>(&ZolWriteRegister)},
  };
  // Linear search over eight entries; any ordinal not in the table, such as 3, gives null. Each
  // pointer has been cast to a common type, so a caller must cast it back to that function's exact
  // type before calling it.
  for (const OrdinalEntry& entry : table) {
    if (entry.Ordinal == ordinal) return entry.Proc;
  }
  return nullptr;
}

}  // extern "C"
