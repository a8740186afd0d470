/*
 * Resolves the mapped block's flat address plus a byte offset to a volatile pointer, and does
 * every register access through the platform's register read and write macros.
 */
#include "capture_core/RegisterBlock.h"

#include "platform/display/DeviceIo.h"
#include "platform/base/FlatMemory.h"

using namespace platform;

namespace {

// The offset is added to a byte pointer before the cast, so offset 0x44 reaches byte 0x44.
volatile DWORD* Long(std::uint32_t flat, std::uint32_t offset) {
  return reinterpret_cast<volatile DWORD*>(static_cast<BYTE*>(FromFlat(flat)) + offset);
}

volatile WORD* Short(std::uint32_t flat, std::uint32_t offset) {
  return reinterpret_cast<volatile WORD*>(static_cast<BYTE*>(FromFlat(flat)) + offset);
}

}  // namespace

std::uint32_t RegisterBlock::Read32(std::uint32_t offset) const {
  return READ_REGISTER_ULONG(Long(Flat, offset));
}

void RegisterBlock::Write32(std::uint32_t offset, std::uint32_t value) const {
  WRITE_REGISTER_ULONG(Long(Flat, offset), value);
}

void RegisterBlock::Write16(std::uint32_t offset, std::uint16_t value) const {
  WRITE_REGISTER_USHORT(Short(Flat, offset), value);
}
