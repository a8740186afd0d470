#pragma once
// Short names of DirectDraw result codes for the viewer's error messages.

#include <cstdint>

namespace viewer {

// The name of a DirectDraw result (its published name without the DDERR_
// prefix), "No Error" for 0 and "Unknown Error" for any code not known.
// Codes compare as whole 32-bit patterns. The text is a constant that lives
// for the whole run; the function is pure and may be called from any thread.
const char* DirectDrawResultName(std::int32_t result);

}  // namespace viewer
