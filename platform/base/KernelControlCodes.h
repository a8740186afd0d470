#pragma once
// The control codes of the kernel support device "zolvrtks", reached with
// DeviceIoControl (platform/display/DeviceIo.h). The board answers them
// (board/capture/KernelDevice.h states each code's input and answer); the
// capture core, the frame grabber and the 3D view call them. The platform's
// base is the one layer all of them may include, so the codes live here,
// beside the device interfaces (platform/base/Devices.h). Inputs and
// answers are 32-bit little-endian words.

#include <cstdint>

namespace platform {
// Inline: platform::CODE_MAP_REGISTERS, or the codes alone with
// "using namespace platform::kernel_codes".
inline namespace kernel_codes {

// -> nonzero (the interrupt line) when the device can signal field events.
inline constexpr std::uint32_t CODE_CAN_SIGNAL = 6;
// Kernel handle of an event -> 1; the event is then set after every field.
inline constexpr std::uint32_t CODE_SET_FIELD_EVENT = 7;
// -> 0; field signalling ends.
inline constexpr std::uint32_t CODE_END_SIGNALLING = 8;
// -> the field status word.
inline constexpr std::uint32_t CODE_FIELD_STATUS = 9;
// A stream notification record, handed on to the process's callbacks.
inline constexpr std::uint32_t CODE_NOTIFY = 10;
// A driver value, handed on to the process's callbacks.
inline constexpr std::uint32_t CODE_SIGNAL = 11;
// 16 bytes A0 A1 B0 B1: the buffer words to alternate frame by frame; none
// stops.
inline constexpr std::uint32_t CODE_BUFFER_LIST = 20;
// Linear address -> the board's bus address (BOARD_OFFSET_MASK gives the
// offset in video memory).
inline constexpr std::uint32_t CODE_BOARD_OFFSET = 100;
// -> the line kinds the device re-inserts into the VBI, 0 for none.
inline constexpr std::uint32_t CODE_REINSERTION_EXISTS = 1000;
// -> bit 31 set while re-insertion is on.
inline constexpr std::uint32_t CODE_REINSERTION_ON = 1001;
// Re-insertion settings: line kind, bytes per line, channel.
inline constexpr std::uint32_t CODE_LINE_KIND = 1002;
inline constexpr std::uint32_t CODE_LINE_BYTES = 1003;
inline constexpr std::uint32_t CODE_CHANNEL = 1004;
// Address of a 16-byte re-insertion record; no answer.
inline constexpr std::uint32_t CODE_SUBMIT = 1005;
// -> the address of the register block (platform/base/BoardRegisters.h).
inline constexpr std::uint32_t CODE_MAP_REGISTERS = 2000;
// The address from CODE_MAP_REGISTERS: the mapping is released.
inline constexpr std::uint32_t CODE_UNMAP_REGISTERS = 2001;

}  // namespace kernel_codes
}  // namespace platform
