#pragma once
// ZolApi32: the ZOL decoder's control library. Every argument fits in 16
// bits; every result is a 16-bit status (0 = done).
//
// Callers reach the entry points by ordinal. The ordinal table (Windows
// export ordinal -> symbol) is:
//     2  ZolSetPictureAttribute      4  ZolSetWindow
//     6  ZolSelectInput              8  ZolSetStandard
//    12  ZolPrepareVbi              16  ZolOpen
//    54  ZolSetVbiOutput           101  ZolWriteRegister
// and ZolApi32ByOrdinal maps an ordinal to its entry point the way
// GetProcAddress(module, MAKEINTRESOURCE(ordinal)) does.

#include <cstdint>

extern "C" {

std::uint16_t ZolOpen(void);
std::uint16_t ZolWriteRegister(std::uint16_t address, std::uint16_t value);
std::uint16_t ZolSetWindow(std::uint16_t window, std::uint16_t a, std::uint16_t b, std::uint16_t c,
                           std::uint16_t d, std::uint16_t e, std::uint16_t f, std::uint16_t g,
                           std::uint16_t h);
std::uint16_t ZolSelectInput(std::uint16_t pin, std::uint16_t mode);
std::uint16_t ZolSetStandard(std::uint16_t code);
std::uint16_t ZolPrepareVbi(std::uint16_t a, std::uint16_t b);
std::uint16_t ZolSetVbiOutput(std::uint16_t kind, std::uint16_t n);
std::uint16_t ZolSetPictureAttribute(std::uint16_t one, std::uint16_t attribute,
                                     std::uint16_t value);

// An entry point by ordinal, to be cast to its own type; null for an
// ordinal the library does not export.
typedef void (*ZolApi32Proc)(void);
ZolApi32Proc ZolApi32ByOrdinal(int ordinal);

}  // extern "C"

// The entry points' types, for casting what ZolApi32ByOrdinal answers.
using ZolOpenProc = std::uint16_t (*)(void);
using ZolWriteRegisterProc = std::uint16_t (*)(std::uint16_t, std::uint16_t);
using ZolSetWindowProc = std::uint16_t (*)(std::uint16_t, std::uint16_t, std::uint16_t,
                                           std::uint16_t, std::uint16_t, std::uint16_t,
                                           std::uint16_t, std::uint16_t, std::uint16_t);
using ZolSelectInputProc = std::uint16_t (*)(std::uint16_t, std::uint16_t);
using ZolSetStandardProc = std::uint16_t (*)(std::uint16_t);
using ZolPrepareVbiProc = std::uint16_t (*)(std::uint16_t, std::uint16_t);
using ZolSetVbiOutputProc = std::uint16_t (*)(std::uint16_t, std::uint16_t);
using ZolSetPictureAttributeProc = std::uint16_t (*)(std::uint16_t, std::uint16_t, std::uint16_t);

inline constexpr int ZOLAPI32_ORDINAL_SET_PICTURE_ATTRIBUTE = 2;
inline constexpr int ZOLAPI32_ORDINAL_SET_WINDOW = 4;
inline constexpr int ZOLAPI32_ORDINAL_SELECT_INPUT = 6;
inline constexpr int ZOLAPI32_ORDINAL_SET_STANDARD = 8;
inline constexpr int ZOLAPI32_ORDINAL_PREPARE_VBI = 12;
inline constexpr int ZOLAPI32_ORDINAL_OPEN = 16;
inline constexpr int ZOLAPI32_ORDINAL_SET_VBI_OUTPUT = 54;
inline constexpr int ZOLAPI32_ORDINAL_WRITE_REGISTER = 101;
