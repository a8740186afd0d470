/*
 * ZolVrtHW: the capture-driver support library (libZolVrtHW.so).
 *
 * A capture driver loads the library and calls these 20 functions: Init
 * first, Fini last, the others in any order between them. Every argument
 * and result is a 32-bit integer. The library takes one call at a time: a
 * driver that calls from several threads is served in turn. Init while the
 * library is initialised answers 0 (ready) and changes nothing.
 *
 * Every address that crosses the interface is a flat 32-bit address, in
 * both directions: destinations, buffer headers, the frame memory they
 * point to, the translation tables, and the text address GetTVErrString
 * answers. A caller on a 64-bit system therefore keeps all of that memory
 * below 4 GiB (for example mmap with MAP_32BIT). Memory that would end past
 * 4 GiB is refused: GrabFrame answers 1, StreamAddBuffer (also for the
 * header's frame memory) 1, SetTranslationTables 1, and nothing is written.
 *
 * Sizes: the board digitises at most 800 pixels across and a 576-line
 * frame. SetInputFormat answers 2 for a larger size, SetVideoInput 1, at
 * once and with nothing changed (compared unsigned: 0xFFFFFFFF is not -1).
 * A single grab copies one field, so formats taller than one field (240 or
 * 288 lines) are accepted but grabs answer 1. While a stream is initialised
 * (StreamInit until StreamFini) SetInputFormat answers 2 and a waiting
 * GrabFrame answers 1: the stream's buffer and completion are its own.
 *
 * Streamed frames are handed back through the board's callback interface
 * (ZolKsCallbacks.h): a notification per delivered buffer (code 10) and a
 * signal per frame (code 11), called on the library's capture thread; a
 * StreamReset hands its buffers back on the caller's own thread, one
 * notification each. Inside either callback the driver may make:
 *  - every StreamCaptureRequest. StreamStop, StreamReset and StreamFini do
 *    what they do elsewhere without waiting for the delivery they are
 *    called from (a stop there ends the stream after this frame); a header
 *    may be queued again at once. StreamInit on the capture thread answers
 *    1: the thread cannot start its own successor;
 *  - GetInputFormat, SetVideoPixelFormat, SetVideoAttribute, GetTVParam and
 *    GetTVErrString, as anywhere.
 * Every other function answers from inside a callback without doing
 * anything: Init 0 (the library is initialised), Fini 0 (refused: it would
 * destroy the stream that is calling back; its answer is 1 elsewhere),
 * SetInputFormat and SetTranslationTables 18, GrabFrame 2, SetTVParam -2,
 * SetOverlayWindowHandle 1, and the others 0.
 *
 * The header compiles as C99 and as C++.
 */
#ifndef ZOLVRTHW_H
#define ZOLVRTHW_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* Fini results. */
#define ZOLVRTHW_FINI_DONE 1u
#define ZOLVRTHW_FINI_REFUSED 0u /* called from the notification callback: nothing done */

/* Init results. */
#define ZOLVRTHW_INIT_READY 0u
#define ZOLVRTHW_INIT_NO_DEVICE 1u      /* the video input device could not be opened */
#define ZOLVRTHW_INIT_NO_RESOURCES 2u   /* out of memory, or overlay / VBI could not start */
#define ZOLVRTHW_INIT_NO_DIRECTDRAW 3u  /* "Direct Draw Init Failed" */

/* GetInputFormat: the FOURCC "UYVY" (bytes U, Y0, V, Y1 per pixel pair). */
#define ZOLVRTHW_FOURCC_UYVY 0x59565955u

/* SetInputFormat results. */
#define ZOLVRTHW_FORMAT_DONE 0u
#define ZOLVRTHW_FORMAT_SETUP_FAILED 1u
#define ZOLVRTHW_FORMAT_NOT_SUPPORTED 2u
#define ZOLVRTHW_NOT_INITIALISED 18u /* also SetTranslationTables, StreamInit without a format */

/* Input format codes (third argument of SetInputFormat). Rows are written
 * bottom-up without padding, except YVU9 (top-down, plane after plane). */
#define ZOLVRTHW_FORMAT_8_TRANSLATED 0u  /* w*h bytes, by the translation mode */
#define ZOLVRTHW_FORMAT_16_TRANSLATED 1u /* 2*w*h bytes from the 16-bit table */
#define ZOLVRTHW_FORMAT_BGR24 2u         /* 3*w*h bytes blue, green, red */
#define ZOLVRTHW_FORMAT_8_FIRST_BYTE 3u  /* w*h bytes: U of even, V of odd pixels */
#define ZOLVRTHW_FORMAT_REFUSED 4u       /* SetInputFormat answers 2 */
#define ZOLVRTHW_FORMAT_YVU9 5u          /* Y plane, V plane, U plane (4x4 chroma) */
#define ZOLVRTHW_FORMAT_UYVY 6u          /* 7 and 8 are UYVY as well */
#define ZOLVRTHW_FORMAT_NONE 9u          /* 9 and above: every grab answers 2 */

/* SetTranslationTables results beside 0 (done) and 18 (not initialised). */
#define ZOLVRTHW_TABLES_REFUSED 1u /* a table would end past 4 GiB: nothing changed */

/* Translation modes (third argument of SetTranslationTables). */
#define ZOLVRTHW_TRANSLATE_YUV_INDEX 0u /* 8-bit table of 32768 entries by YuvIndex */
#define ZOLVRTHW_TRANSLATE_LUMA 1u      /* 8-bit table of 256 entries by Y */
#define ZOLVRTHW_LUMA_ONLY 2u           /* Y itself (the default) */
#define ZOLVRTHW_YUV_INDEX_ENTRIES 32768u
#define ZOLVRTHW_LUMA_ENTRIES 256u

/* GrabFrame results. A grab that does not wait converts the last copy made
 * for a waiting grab or a stream: 1 until there is one for the current
 * format. */
#define ZOLVRTHW_GRAB_DONE 0u
#define ZOLVRTHW_GRAB_NO_FRAME 1u
#define ZOLVRTHW_GRAB_NO_FORMAT 2u

/* StreamCaptureRequest codes. */
#define ZOLVRTHW_STREAM_INIT 0u            /* argument: frame interval in microseconds */
#define ZOLVRTHW_STREAM_FINI 1u
#define ZOLVRTHW_STREAM_ADD_BUFFER 2u      /* argument: header address */
#define ZOLVRTHW_STREAM_START 3u
#define ZOLVRTHW_STREAM_STOP 4u
#define ZOLVRTHW_STREAM_RESET 5u
#define ZOLVRTHW_STREAM_GET_POSITION 6u
#define ZOLVRTHW_STREAM_GET_DROPPED 7u
#define ZOLVRTHW_STREAM_SET_NOTIFY_TARGET 8u
#define ZOLVRTHW_STREAM_TAKE_BUFFER 9u
#define ZOLVRTHW_STREAM_SET_SIGNAL 10u

/* StreamCaptureRequest results beside 0 (done). */
#define ZOLVRTHW_STREAM_REFUSED 1u        /* wrong state, unknown code, not initialised,
                                             a header already queued or past 4 GiB */
#define ZOLVRTHW_STREAM_STILL_QUEUED 3u   /* StreamFini with headers still queued */

/* The 40-byte buffer header: byte offsets of the words the library uses. */
#define ZOLVRTHW_HEADER_SIZE 40u
#define ZOLVRTHW_HEADER_TIME 12u  /* capture time, ms since StreamStart */
#define ZOLVRTHW_HEADER_FLAGS 20u
#define ZOLVRTHW_HEADER_USER 24u  /* the driver's own value, handed back in notifications */
#define ZOLVRTHW_HEADER_DATA 28u  /* flat address of the frame memory */
#define ZOLVRTHW_HEADER_LINK 36u  /* the library's while the header is queued */
#define ZOLVRTHW_HEADER_DONE 0x1u
#define ZOLVRTHW_HEADER_QUEUED 0x4u
#define ZOLVRTHW_HEADER_KEYFRAME 0x8u

/* TV parameter types; GetTVParam and SetTVParam answer -2 for others. */
#define ZOLVRTHW_TV_SOURCE 1u
#define ZOLVRTHW_TV_CHANNEL 2u
#define ZOLVRTHW_TV_DECODER_ATTRIBUTE1 3u
#define ZOLVRTHW_TV_DECODER_ATTRIBUTE2 4u
#define ZOLVRTHW_TV_DECODER_ATTRIBUTE4 5u
#define ZOLVRTHW_TV_DECODER_ATTRIBUTE3 6u
#define ZOLVRTHW_TV_UNKNOWN_TYPE (-2)
/* TV source codes: 0 and 2 composite, 1 S-video, 4 tuner on the cable plan,
 * 5 tuner on the broadcast plan, others keep the input. */
#define ZOLVRTHW_TV_SOURCE_COMPOSITE 0u
#define ZOLVRTHW_TV_SOURCE_SVIDEO 1u
#define ZOLVRTHW_TV_SOURCE_CABLE 4u
#define ZOLVRTHW_TV_SOURCE_BROADCAST 5u

uint32_t Init(uint32_t unused);
uint32_t Fini(uint32_t unused);
uint32_t GetInputFormat(void);
uint32_t SetVideoInput(uint32_t width, uint32_t height, uint32_t unused1, uint32_t unused2,
                       uint32_t unused3, uint32_t unused4);
uint32_t OverlayEnable(uint32_t on);
uint32_t SetPanAndScroll(uint32_t left, uint32_t top, uint32_t right, uint32_t bottom);
uint32_t SetVideoAttribute(uint32_t attribute, uint32_t value);
uint32_t SetVideoSource(uint32_t source);
uint32_t SetVideoPixelFormat(uint32_t code);
uint32_t SetVideoStandard(uint32_t code);
uint32_t SetColorKey(uint32_t colour);
uint32_t SetVerticalFilter(uint32_t on, uint32_t unused);
uint32_t SetOverlayWindowHandle(uint32_t window16);
uint32_t SetInputFormat(uint32_t width, uint32_t height, uint32_t format);
uint32_t SetTranslationTables(uint32_t table8, uint32_t table16, uint32_t mode);
uint32_t GrabFrame(uint32_t destination, uint32_t wait);
uint32_t StreamCaptureRequest(uint32_t request, uint32_t argument);
int32_t SetTVParam(uint32_t type, uint32_t value);
int32_t GetTVParam(uint32_t type);
uint32_t GetTVErrString(void);

#ifdef __cplusplus
}
#endif

#endif /* ZOLVRTHW_H */
