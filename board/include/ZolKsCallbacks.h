/*
 * The kernel support device's deliveries to the process that loaded the
 * capture-driver support library (libZolVrtHW.so). A capture driver on the
 * real system is reached by the device itself; here the simulated device
 * calls back into the process instead:
 *
 *  - a notification (control code 10: a buffer was delivered or handed back,
 *    or, with value 0, a frame found no buffer): callback(target, value,
 *    context) with the two words of the library's record, the notification
 *    target set with StreamSetNotifyTarget and the header's first driver
 *    word;
 *  - a signal (control code 11, once per frame with StreamSetSignal):
 *    callback(value, context).
 *
 * Each callback is called once per control call, on the thread that made
 * it (usually the library's capture thread), after the device has recorded
 * the call and outside the device's lock. A callback must return promptly
 * and may call the library's stream requests. Setting a callback replaces
 * the previous one; a null callback removes it. The functions are exported
 * by the board's shared library (libzolboard.so), which libZolVrtHW.so
 * loads. Any thread may set a callback; a call already under way may still
 * reach the old one.
 *
 * The header compiles as C99 and as C++.
 */
#ifndef ZOLKSCALLBACKS_H
#define ZOLKSCALLBACKS_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

typedef void (*ZolKsNotifyCallback)(uint32_t target, uint32_t value, void* context);
typedef void (*ZolKsSignalCallback)(uint32_t value, void* context);

void ZolKsSetNotifyCallback(ZolKsNotifyCallback callback, void* context);
void ZolKsSetSignalCallback(ZolKsSignalCallback callback, void* context);

#ifdef __cplusplus
}
#endif

#endif /* ZOLKSCALLBACKS_H */
