/* The public headers as a C99 driver includes them. */
#include "driver_support/include/ZolVrtHW.h"
#include "board/include/ZolKsCallbacks.h"

typedef uint32_t (*GrabFrameFunction)(uint32_t, uint32_t);
static GrabFrameFunction const grab = GrabFrame;
static ZolKsNotifyCallback const notify = 0;

int ZolVrtHWHeaderC(void) { return grab != 0 && notify == 0 && ZOLVRTHW_HEADER_SIZE == 40u; }
