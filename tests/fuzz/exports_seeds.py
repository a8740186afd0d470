#!/usr/bin/env python3
"""Writes the kept seed inputs of the exports fuzz target (ExportsFuzz.cpp)
into tests/fuzz/corpus/exports/ and the hand-written failure inputs into
tests/fuzz/corpus/exports-crashes/, and documents how an input is read.

An input is:
  byte 0            callback script length n (mod 17), then n steps of 3
                    bytes each; the board's callbacks take one step per
                    call (see Harness::CallbackAction), while the input runs
  then up to 48 calls, each an opcode byte (mod 32, OpOf in ExportsFuzz.cpp:
                    0-22 in the order below, 26 Fini, the rest repeat the
                    busiest calls) and its arguments (ReadCall there).

A size is one byte: below 0x80 an index into the harness's table of sizes
where limits lie, 0x80-0xBF followed by 2 bytes (little-endian), 0xC0-0xFF
followed by 4 bytes. The helpers below write exact values.

Run from anywhere: python3 tests/fuzz/exports_seeds.py
"""
import os
import struct

HERE = os.path.dirname(os.path.abspath(__file__))
OUT = os.path.join(HERE, "corpus", "exports")
CRASHES_OUT = os.path.join(HERE, "corpus", "exports-crashes")

(GET_INPUT_FORMAT, SET_VIDEO_INPUT, OVERLAY_ENABLE, SET_PAN_AND_SCROLL,
 SET_VIDEO_ATTRIBUTE, SET_VIDEO_SOURCE, SET_VIDEO_PIXEL_FORMAT, SET_VIDEO_STANDARD,
 SET_COLOR_KEY, SET_VERTICAL_FILTER, SET_OVERLAY_WINDOW_HANDLE, SET_INPUT_FORMAT,
 SET_TRANSLATION_TABLES, GRAB_FRAME, STREAM, SET_TV_PARAM, GET_TV_PARAM,
 GET_TV_ERR_STRING, FIELDS, PUMP, PARALLEL, INIT, CALLBACKS) = range(23)
FINI = 26

# Stream request codes (the harness maps 11 to an unknown code >= 11).
S_INIT, S_FINI, S_ADD, S_START, S_STOP, S_RESET, S_POSITION, S_DROPPED, \
    S_TARGET, S_TAKE, S_SIGNAL, S_UNKNOWN = range(12)

# Callback script steps.
CB_NOTHING, CB_ADD, CB_TAKE, CB_POSITION, CB_STOP, CB_RESET, CB_FINI, CB_START, \
    CB_TARGET, CB_INIT, CB_GRAB, CB_FINI_LIBRARY = range(12)


def u16(value):
    return struct.pack("<H", value & 0xFFFF)


def u32(value):
    return struct.pack("<I", value & 0xFFFFFFFF)


def size(value):
    return bytes([0xC0]) + u32(value) if value > 0xFFFF else bytes([0x80]) + u16(value)


# Destination choices (GrabFrame): 0 none, 1 past 4 GiB, 2 fenced frame.
DEST_NONE, DEST_PAST_4G, DEST_FENCED = 0, 1, 2


def dest(kind, misalign=0):
    return kind | (misalign << 2)


WAIT = 1
NO_WAIT = 0


def script(*steps):
    out = bytes([len(steps)])
    for step in steps:
        out += bytes((list(step) + [0, 0])[:3])
    return out


def call(op, *args):
    return bytes([op]) + b"".join(args)


def byte(value):
    return bytes([value & 0xFF])


def set_input_format(width, height, code):
    code_bytes = byte(code) if code < 16 else byte(0xFF) + u32(code)
    return call(SET_INPUT_FORMAT, size(width), size(height), code_bytes)


def set_video_input(width, height):
    return call(SET_VIDEO_INPUT, size(width), size(height), u32(0), u32(0), u32(0), u32(0))


def grab(destination, wait):
    # destination choice, wait choice (0 none, 1 wait, 2 another nonzero), 3 spare bytes
    return call(GRAB_FRAME, byte(destination), byte(wait), byte(0), byte(0), u16(0))


def tables(choice8, choice16, mode, offset=0):
    # table choice: 0 none, 1 past 4 GiB, 2 the harness's table; offset 0-255
    return call(SET_TRANSLATION_TABLES, byte(choice8), byte(choice16), byte(mode), byte(offset), u16(0))


def stream(code, argument=0, header=0, data=2, flags=0):
    # header: for S_ADD slot 0-7 (+ 8 x misalignment), 0xC0+ past 4 GiB,
    # 0xE0+ address 0; for S_INIT below 224 picks a frame interval (0 every
    # field, 3 two NTSC fields, ...), else the interval is `argument`
    return call(STREAM, byte(code), byte(header), byte(data), size(argument), u32(flags if code == S_ADD else argument))


def add(slot, data=2, misalign=0):
    return stream(S_ADD, header=slot | (misalign << 3), data=data)


def standard(code):
    return call(SET_VIDEO_STANDARD, byte(code))


def fields(count):
    return call(FIELDS, byte(count - 1))


SEEDS = {
    "grab-uyvy": script() + set_input_format(320, 240, 6) + grab(dest(DEST_FENCED), WAIT)
    + grab(dest(DEST_FENCED, 3), NO_WAIT),
    "grab-every-format": script() + tables(2, 2, 0, 1)
    + b"".join(set_input_format(w, h, code) + grab(dest(DEST_FENCED, code % 4), WAIT)
               for code, w, h in [(0, 161, 120), (1, 160, 121), (2, 175, 144), (3, 64, 48),
                                  (5, 322, 240), (7, 4, 2), (9, 32, 32)])
    + tables(2, 2, 1, 255) + set_input_format(16, 8, 0) + grab(dest(DEST_FENCED), WAIT),
    "grab-pal-frame": script() + standard(0) + set_video_input(768, 576)
    + set_input_format(768, 288, 2) + grab(dest(DEST_FENCED), WAIT)
    + set_input_format(800, 576, 6) + grab(dest(DEST_FENCED), WAIT),
    "stream": script() + stream(S_TARGET, 0x7A01) + stream(S_INIT, header=3)
    + add(0) + add(1, misalign=1) + add(2, data=6) + stream(S_START) + fields(8) + fields(8)
    + stream(S_POSITION) + stream(S_DROPPED) + stream(S_STOP) + stream(S_RESET)
    + stream(S_FINI),
    "stream-recycle": script((CB_ADD, 0, 2), (CB_ADD, 1, 2), (CB_TAKE,), (CB_POSITION,),
                             (CB_ADD, 0, 2), (CB_START,))
    + stream(S_INIT, 0) + add(0) + add(1) + stream(S_START) + fields(8) + fields(8)
    + stream(S_STOP) + stream(S_RESET) + stream(S_FINI),
    "stream-signal": script((CB_POSITION,), (CB_TARGET, 1, 9)) + stream(S_SIGNAL, 5)
    + stream(S_INIT, 0) + add(3) + stream(S_START) + call(PUMP, byte(31))
    + stream(S_DROPPED) + grab(dest(DEST_FENCED), NO_WAIT) + call(PUMP, byte(0))
    + stream(S_RESET) + stream(S_FINI),
    "overlay": script() + call(OVERLAY_ENABLE, byte(1))
    + call(SET_PAN_AND_SCROLL, u16(10), u16(20), u16(330), u16(260))
    + call(SET_COLOR_KEY, u32(0x00FF00FF)) + call(SET_VERTICAL_FILTER, byte(1))
    + call(SET_OVERLAY_WINDOW_HANDLE, u16(0x1234)) + call(OVERLAY_ENABLE, byte(2))
    + call(SET_VERTICAL_FILTER, byte(2)) + call(OVERLAY_ENABLE, byte(0))
    + call(SET_VIDEO_PIXEL_FORMAT, byte(1)) + call(GET_INPUT_FORMAT),
    "tv-parameters": script() + call(SET_TV_PARAM, byte(1), u16(4))
    + call(SET_TV_PARAM, byte(2), u16(12)) + call(GET_TV_PARAM, byte(2))
    + call(SET_TV_PARAM, byte(3), u16(200)) + call(SET_VIDEO_ATTRIBUTE, byte(2), u16(90))
    + call(SET_VIDEO_SOURCE, byte(1)) + call(GET_TV_ERR_STRING) + call(SET_TV_PARAM, byte(1), u16(5))
    + grab(dest(DEST_FENCED), WAIT),
    "fini-init": script() + call(FINI) + grab(dest(DEST_FENCED), WAIT) + stream(S_INIT, 0)
    + set_input_format(320, 240, 6) + call(INIT) + set_input_format(176, 144, 2)
    + grab(dest(DEST_FENCED), WAIT),
    "refused": script() + set_input_format(3, 240, 6) + set_video_input(320, 1)
    + set_input_format(64, 64, 4) + grab(dest(DEST_NONE), NO_WAIT) + stream(S_UNKNOWN, 11)
    + stream(S_FINI) + stream(S_START) + stream(S_STOP) + stream(S_TAKE)
    + call(SET_TV_PARAM, byte(7), u16(1)) + call(GET_TV_PARAM, byte(0)),
    "parallel": script() + call(PARALLEL, byte(1)) + grab(dest(DEST_FENCED), WAIT)
    + stream(S_POSITION) + call(SET_COLOR_KEY, u32(7)) + call(SET_TV_PARAM, byte(4), u16(100)),
}


# Inputs that made the library fail once, written by hand for faults the
# fuzzer needs long to reach; they run first in every exports run (fuzz.sh).
# The fuzzer's own finds sit beside them in the same folder.
CRASHES = {
    # SetVideoInput's width 0xFFFFFFFF becomes -1 in the field service's copy.
    "video-input-width-minus-one": script() + set_input_format(64, 100, 6)
    + set_video_input(0xFFFFFFFF, 100) + grab(dest(DEST_FENCED), WAIT) + fields(4)
    + grab(dest(DEST_FENCED), WAIT),
    # 65535 x 65535 UYVY: an 8 GiB capture buffer for a size no board captures.
    "format-8-gib": script() + set_input_format(65535, 65535, 6),
    # A width of 0xFFFFFFFF is accepted (it becomes -1).
    "format-width-minus-one": script() + set_input_format(0xFFFFFFFF, 2, 0),
    # A header, a buffer's frame and translation tables whose ends pass 4 GiB.
    "header-past-4-gib": script() + stream(S_INIT, header=3) + stream(S_ADD, header=0xC0 | 5)
    + stream(S_START) + fields(4),
    "frame-past-4-gib": script() + stream(S_INIT, header=3) + add(0, data=1) + stream(S_START)
    + fields(6),
    "luma-table-past-4-gib": script() + tables(1, 1, 1, 0x10) + set_input_format(64, 48, 0)
    + grab(dest(DEST_FENCED), WAIT),
    "word-table-past-4-gib": script() + tables(1, 1, 0, 0x10) + set_input_format(64, 48, 1)
    + grab(dest(DEST_FENCED), WAIT),
    # Two threads set the format at once.
    "formats-from-two-threads": script()
    + (call(PARALLEL, byte(0)) + set_input_format(320, 240, 6) + set_input_format(176, 144, 2)) * 12,
    # A waiting grab right after StreamFini takes the wake-up meant for the
    # ending capture thread; after a reconfigure nothing wakes it again and
    # the next StreamInit waits for it for ever.
    # (Whether the grab or the thread wakes first is a race: twelve tries.)
    "fini-grab-reconfigure-init": script()
    + (stream(S_INIT, header=3) + stream(S_FINI) + grab(dest(DEST_FENCED), WAIT)
       + set_input_format(160, 120, 6)) * 12 + stream(S_INIT, header=3),
    # A header added twice links to itself and comes back again and again.
    "header-added-twice": script() + stream(S_INIT, header=3) + add(0) + add(0) + stream(S_START)
    + fields(8) + stream(S_STOP) + stream(S_RESET),
    # StreamStop from inside the notification waits for its own thread; the
    # next StreamInit then waits for that thread.
    "stream-stop-in-callback": script((CB_STOP,)) + stream(S_INIT, header=3) + add(0)
    + stream(S_START) + fields(8) + stream(S_FINI) + stream(S_INIT, header=3),
}


def main():
    for folder, inputs in ((OUT, SEEDS), (CRASHES_OUT, CRASHES)):
        os.makedirs(folder, exist_ok=True)
        for name, data in inputs.items():
            with open(os.path.join(folder, name), "wb") as written:
                written.write(data)
        print(f"{len(inputs)} inputs in {folder}")


if __name__ == "__main__":
    main()
