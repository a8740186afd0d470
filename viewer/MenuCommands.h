#pragma once
// Command identifiers of the menu "ZOLTV_DEVUVE", one per item. The values
// are part of the resource: a command a script or a test sends by number
// (--command 40027) names the same item. Ranges the window procedure reads
// as tables keep their order: standards 0..7, divisors 1, 2, 4, 8, view
// size codes 0, -2, 1, 2, 4.

namespace viewer {

// "&File"
inline constexpr int IDM_EXIT = 40001;
// "Video&In" > "&TV Standard": IDM_NTSC + the standard's code.
inline constexpr int IDM_NTSC = 40003;
inline constexpr int IDM_NTSC_KOMPENSATED = 40004;
inline constexpr int IDM_NTSC_COMB_FILTER = 40005;
inline constexpr int IDM_NTSC_44 = 40006;
inline constexpr int IDM_PAL_BGI = 40007;
inline constexpr int IDM_PAL_M = 40008;
inline constexpr int IDM_PAL_N = 40009;
inline constexpr int IDM_SECAM = 40010;
// "Video&In" > "&Input"
inline constexpr int IDM_CINCH = 40023;
inline constexpr int IDM_MINIDIN = 40012;
inline constexpr int IDM_MINIDIN_SVHS = 40013;
inline constexpr int IDM_TUNER = 40025;
// "Video&In" > "&Format"
inline constexpr int IDM_AUTO1 = 40014;
inline constexpr int IDM_AUTO2 = 40015;
inline constexpr int IDM_AUTO4 = 40016;
inline constexpr int IDM_AUTO8 = 40017;
inline constexpr int IDM_MANUAL = 40024;
// "&View" > "&Size"
inline constexpr int IDM_INPUT_X1 = 40018;
inline constexpr int IDM_INPUT_X2 = 40019;
inline constexpr int IDM_FULL = 40020;
inline constexpr int IDM_FULL2 = 40021;
inline constexpr int IDM_FULL4 = 40022;
// "&View" > "3D"
inline constexpr int IDM_START3D = 40027;
inline constexpr int IDM_STOP3D = 40029;
inline constexpr int IDM_RESYNC3D = 40028;

}  // namespace viewer
