#pragma once
// The Devuve board's registers: byte offsets into the register block that
// kernel control code 2000 maps into the process, and the bits the board
// and its users agree on. The board implements them (board/RegisterFile.h),
// the capture core and the 3D view program them; the one place all of them
// may include is the platform's base, so the hardware's half of the contract
// lives here, as the device interfaces do (platform/base/Devices.h).
//
//   0x44  field status and control
//         bit 8  a parity-1 field completed  (set by the board; writing 1 clears)
//         bit 9  a parity-0 field completed  (set by the board; writing 1 clears)
//         bit 24 enables bit 8, bit 25 enables bit 9 (plain read/write)
//         other bits plain read/write
//   0xD0  capture buffer word A (parity-1 field destination and format)
//         bit 29 frame mode: the two fields interleave into one frame;
//         bit 30 captures the parity-1 field
//   0xD4  capture buffer word B (parity-0 field destination); bit 30 enables
//         capture, read by the engine at every field
//   0x84  display control (reset 0x003C0011)
//         bit 0      display on; 0 blanks the screen
//         bits 4-5   scan-out depth: 0 8, 1 16, 2 32 bits per pixel
//         bit 13     show display base 0 in parity-0 fields and display
//                    base 1 in parity-1 fields
//         bits 16-23 refresh rate of the display timing in Hz
//         The display driver sets bits 0, 4-5 and 16-23 at every mode
//         change and never touches the others.
//   0x90, 0x94  display bases 0 and 1: board offsets of the pages shown
//         (reset 0; offset 0 never holds a surface)
//
// Board offsets (buffer words, display bases, control code 100's answer) are
// 23 bits: bits 0-22 of the board's bus address.

#include <cstdint>

namespace platform {

inline constexpr std::uint32_t REG_FIELD_STATUS = 0x44;
inline constexpr std::uint32_t REG_DISPLAY_CONTROL = 0x84;
inline constexpr std::uint32_t REG_DISPLAY_BASE0 = 0x90;
inline constexpr std::uint32_t REG_DISPLAY_BASE1 = 0x94;
inline constexpr std::uint32_t REG_BUFFER_A = 0xD0;
inline constexpr std::uint32_t REG_BUFFER_B = 0xD4;

inline constexpr std::uint32_t STATUS_PARITY1_DONE = 0x00000100;  // bit 8
inline constexpr std::uint32_t STATUS_PARITY0_DONE = 0x00000200;  // bit 9
inline constexpr std::uint32_t STATUS_FIELD_BITS = 0x00000300;
inline constexpr std::uint32_t STATUS_ENABLE_PARITY1 = 0x01000000;  // bit 24
inline constexpr std::uint32_t STATUS_ENABLE_PARITY0 = 0x02000000;  // bit 25
inline constexpr std::uint32_t STATUS_ENABLE_BITS = STATUS_ENABLE_PARITY1 | STATUS_ENABLE_PARITY0;

// Bit 30 of word B, and of word A for the parity-1 field.
inline constexpr std::uint32_t BUFFER_CAPTURE_ENABLE = 0x40000000;
inline constexpr std::uint32_t BUFFER_ENABLE_BITS = 0xC0000000;     // bits 30 and 31 of word B
inline constexpr std::uint32_t BUFFER_FRAME_MODE = 0x20000000;      // bit 29 of word A
// Bits 24, 27 and 28 of word B: always set (the fixed format of the
// parity-0 destination).
inline constexpr std::uint32_t BUFFER_B_FIXED = 0x19000000;

inline constexpr std::uint32_t CONTROL_DISPLAY_ON = 0x00000001;     // bit 0 of 0x84
inline constexpr std::uint32_t CONTROL_DEPTH_MASK = 0x00000030;     // bits 4-5
inline constexpr std::uint32_t CONTROL_DEPTH_16 = 0x00000010;
inline constexpr std::uint32_t CONTROL_ALTERNATE = 0x00002000;      // bit 13
inline constexpr std::uint32_t CONTROL_RATE_MASK = 0x00FF0000;      // bits 16-23
inline constexpr int CONTROL_RATE_SHIFT = 16;
// What the display driver programs for a mode: display on, depth, rate.
inline constexpr std::uint32_t CONTROL_DRIVER_BITS =
    CONTROL_DISPLAY_ON | CONTROL_DEPTH_MASK | CONTROL_RATE_MASK;
// On, 16 bits per pixel, 60 Hz: the desktop as the board powers up.
inline constexpr std::uint32_t CONTROL_RESET = 0x003C0011;

// A board offset within a bus address or a register value.
inline constexpr std::uint32_t BOARD_OFFSET_MASK = 0x007FFFFF;

}  // namespace platform
