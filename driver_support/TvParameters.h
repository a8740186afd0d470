#pragma once
// TV parameters: the input the picture comes from (the tuner with its
// frequency plan among them), the tuner channel and four picture attributes
// of the decoder. The values live as long as the library is loaded, across
// Fini and Init, and are not applied again by Init.
//
// Threads: the capture driver's calls, one at a time.

#include <cstdint>

namespace driver {

inline constexpr std::int32_t TV_UNKNOWN_TYPE = -2;

// 0 done, TV_UNKNOWN_TYPE for a type outside 1..6 (nothing changed).
std::int32_t SetTVParam(std::uint32_t type, std::uint32_t value);
// The stored value, TV_UNKNOWN_TYPE for a type outside 1..6.
std::int32_t GetTVParam(std::uint32_t type);
// The flat address of the constant error text; the same on every call.
std::uint32_t GetTVErrString();

}  // namespace driver
