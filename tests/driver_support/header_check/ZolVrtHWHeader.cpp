// The public headers as a C++ driver includes them.
#include "driver_support/include/ZolVrtHW.h"
#include "board/include/ZolKsCallbacks.h"

static_assert(ZOLVRTHW_HEADER_LINK + 4 <= ZOLVRTHW_HEADER_SIZE);

using GetTVParamFunction = int32_t (*)(uint32_t);
GetTVParamFunction ZolVrtHWHeaderCxx() { return &GetTVParam; }
