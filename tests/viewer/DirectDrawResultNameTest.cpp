/*
 * Checks the mapping from DirectDraw result codes to their short names. A table of the facility's
 * 94 codes drives two checks: that each code gives its name, and, used as an exclusion set, that
 * every other code in the facility's 65536 slots gives "Unknown Error". Further tests pin the few
 * names outside the facility and a set of near misses around known codes.
 */
#include "viewer/DirectDrawResultName.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <set>
#include <string>

namespace {

using viewer::DirectDrawResultName;

// Lets the tests write codes as unsigned hex literals; the function is called with the signed
// 32-bit value, so patterns with the top bit set, such as every facility code, arrive as negative
// numbers.
std::int32_t Code(std::uint32_t pattern) { return static_cast<std::int32_t>(pattern); }

// The 94 names of DirectDraw's own facility with their code numbers n
// (code = 0x88760000 + n), in order of increasing code.
struct Known {
  unsigned n;
  const char* name;
};
// Kept in increasing n. The same entries serve as the expected names and as the set the sweep
// below skips, so a name added here is also excluded from the unknown check.
constexpr Known Facility[] = {
    {5, "ALREADYINITIALIZED"}, {10, "CANNOTATTACHSURFACE"}, {20, "CANNOTDETACHSURFACE"},
    {40, "CURRENTLYNOTAVAIL"}, {55, "EXCEPTION"}, {90, "HEIGHTALIGN"}, {95, "INCOMPATIBLEPRIMARY"},
    {100, "INVALIDCAPS"}, {110, "INVALIDCLIPLIST"}, {120, "INVALIDMODE"}, {130, "INVALIDOBJECT"},
    {145, "INVALIDPIXELFORMAT"}, {150, "INVALIDRECT"}, {160, "LOCKEDSURFACES"}, {170, "NO3D"},
    {180, "NOALPHAHW"}, {205, "NOCLIPLIST"}, {210, "NOCOLORCONVHW"}, {212, "NOCOOPERATIVELEVELSET"},
    {215, "NOCOLORKEY"}, {220, "NOCOLORKEYHW"}, {222, "NODIRECTDRAWSUPPORT"}, {225, "NOEXCLUSIVEMODE"},
    {230, "NOFLIPHW"}, {240, "NOGDI"}, {250, "NOMIRRORHW"}, {255, "NOTFOUND"}, {260, "NOOVERLAYHW"},
    {280, "NORASTEROPHW"}, {290, "NOROTATIONHW"}, {310, "NOSTRETCHHW"}, {316, "NOT4BITCOLOR"},
    {317, "NOT4BITCOLORINDEX"}, {320, "NOT8BITCOLOR"}, {330, "NOTEXTUREHW"}, {335, "NOVSYNCHW"},
    {340, "NOZBUFFERHW"}, {350, "NOZOVERLAYHW"}, {360, "OUTOFCAPS"}, {380, "OUTOFVIDEOMEMORY"},
    {382, "OVERLAYCANTCLIP"}, {384, "OVERLAYCOLORKEYONLYONEACTIVE"}, {387, "PALETTEBUSY"},
    {400, "COLORKEYNOTSET"}, {410, "SURFACEALREADYATTACHED"}, {420, "SURFACEALREADYDEPENDENT"},
    {430, "SURFACEBUSY"}, {435, "CANTLOCKSURFACE"}, {440, "SURFACEISOBSCURED"}, {450, "SURFACELOST"},
    {460, "SURFACENOTATTACHED"}, {470, "TOOBIGHEIGHT"}, {480, "TOOBIGSIZE"}, {490, "TOOBIGWIDTH"},
    {510, "UNSUPPORTEDFORMAT"}, {520, "UNSUPPORTEDMASK"}, {537, "VERTICALBLANKINPROGRESS"},
    {540, "WASSTILLDRAWING"}, {560, "XALIGN"}, {561, "INVALIDDIRECTDRAWGUID"},
    {562, "DIRECTDRAWALREADYCREATED"}, {563, "NODIRECTDRAWHW"}, {564, "PRIMARYSURFACEALREADYEXISTS"},
    {565, "NOEMULATION"}, {566, "REGIONTOOSMALL"}, {567, "CLIPPERISUSINGHWND"}, {568, "NOCLIPPERATTACHED"},
    {569, "NOHWND"}, {570, "HWNDSUBCLASSED"}, {571, "HWNDALREADYSET"}, {572, "NOPALETTEATTACHED"},
    {573, "NOPALETTEHW"}, {574, "BLTFASTCANTCLIP"}, {575, "NOBLTHW"}, {576, "NODDROPSHW"},
    {577, "OVERLAYNOTVISIBLE"}, {578, "NOOVERLAYDEST"}, {579, "INVALIDPOSITION"},
    {580, "NOTAOVERLAYSURFACE"}, {581, "EXCLUSIVEMODEALREADYSET"}, {582, "NOTFLIPPABLE"},
    {583, "CANTDUPLICATE"}, {584, "NOTLOCKED"}, {585, "CANTCREATEDC"}, {586, "NODC"}, {587, "WRONGMODE"},
    {589, "NOTPALETTIZED"}, {590, "UNSUPPORTEDMODE"}, {591, "NOMIPMAPHW"}, {592, "INVALIDSURFACETYPE"},
    {620, "DCALREADYCREATED"}, {640, "CANTPAGELOCK"}, {660, "CANTPAGEUNLOCK"}, {680, "NOTPAGELOCKED"},
};

TEST(DirectDrawResultName, NamesEveryCodeOfTheFacility) {
  // Fails the build if an entry is added or dropped without changing this count.
  static_assert(std::size(Facility) == 94);
  for (const Known& k : Facility) {
    EXPECT_STREQ(DirectDrawResultName(Code(0x88760000u + k.n)), k.name) << "n = " << k.n;
  }
}

TEST(DirectDrawResultName, NamesTheCodesOutsideTheFacility) {
  EXPECT_STREQ(DirectDrawResultName(0), "No Error");
  EXPECT_STREQ(DirectDrawResultName(Code(0x80004001u)), "UNSUPPORTED");
  EXPECT_STREQ(DirectDrawResultName(Code(0x80004005u)), "GENERIC");
  EXPECT_STREQ(DirectDrawResultName(Code(0x800401F0u)), "NOTINITIALIZED");
  EXPECT_STREQ(DirectDrawResultName(Code(0x8007000Eu)), "OUTOFMEMORY");
  EXPECT_STREQ(DirectDrawResultName(Code(0x80070057u)), "INVALIDPARAMS");
  // n = 540 is 0x21C, so this writes the table's WASSTILLDRAWING entry as a full literal, checking
  // that both ways of forming a code agree.
  EXPECT_STREQ(DirectDrawResultName(Code(0x8876021Cu)), "WASSTILLDRAWING");
}

TEST(DirectDrawResultName, EveryOtherFacilityCodeIsUnknown) {
  std::set<unsigned> known;
  for (const Known& k : Facility) known.insert(k.n);
  // All 65536 low halves, n = 0 included; ASSERT stops at the first wrong name instead of
  // reporting thousands of failures.
  for (unsigned n = 0; n <= 0xFFFF; ++n) {
    if (known.count(n) != 0) continue;
    ASSERT_STREQ(DirectDrawResultName(Code(0x88760000u + n)), "Unknown Error") << "n = " << n;
  }
}

TEST(DirectDrawResultName, UnknownCodes) {
  // Near misses: n = 0, 6, 588, 593 and 681 fall in gaps of the table; 0x0876021C and 0x0000021C
  // carry the n of WASSTILLDRAWING without the facility's full high half; 0x80070056 is one below
  // the INVALIDPARAMS code.
  for (std::uint32_t code : {0x00000001u, 0x88760000u, 0x88760006u, 0x8876024Cu, 0x88760251u, 0x887602A9u,
                             0xFFFFFFFFu, 0x80000000u, 0x0876021Cu, 0x0000021Cu, 0x80070056u}) {
    EXPECT_STREQ(DirectDrawResultName(Code(code)), "Unknown Error") << std::hex << code;
  }
}

}  // namespace
