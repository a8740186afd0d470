#pragma once
// The conversion routines, one per input format: each obtains the captured
// frame from the grabber (a fresh copy when wait is non-zero) and writes it
// into the driver's destination with the pixel loops. Rows are written
// bottom-up, exactly one row length apart, except YVU9, which is top-down,
// plane after plane. Pair formats leave the last pixel of an odd width
// untouched.
//
// Answers: 0 converted, 1 no frame (also when the format or mode needs a
// translation table the driver has not given: nothing is written), 2 no
// format (NoFormatRoutine only).
//
// Threads: the driver's thread (GrabFrame) or the capture thread.

#include <cstdint>

#include "driver_support/FrameGrabber.h"

namespace driver {

std::uint32_t NoFormatRoutine(FrameGrabber& grabber, std::uint8_t* dest, std::uint32_t wait);
std::uint32_t ConvertTranslated8(FrameGrabber& grabber, std::uint8_t* dest, std::uint32_t wait);
std::uint32_t ConvertTranslated16(FrameGrabber& grabber, std::uint8_t* dest, std::uint32_t wait);
std::uint32_t ConvertBgr24(FrameGrabber& grabber, std::uint8_t* dest, std::uint32_t wait);
std::uint32_t ConvertFirstByte8(FrameGrabber& grabber, std::uint8_t* dest, std::uint32_t wait);
std::uint32_t ConvertYvu9(FrameGrabber& grabber, std::uint8_t* dest, std::uint32_t wait);
std::uint32_t CopyUyvy(FrameGrabber& grabber, std::uint8_t* dest, std::uint32_t wait);

// The routine of an input format code; null for the refused code 4.
ConversionRoutine RoutineForFormat(std::uint32_t code);

}  // namespace driver
