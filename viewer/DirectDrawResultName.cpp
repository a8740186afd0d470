/*
 * Maps a DirectDraw result code to its short name through a constant table sorted by code and
 * searched by binary search. Two compile-time checks guard the table, its entry count and its
 * strictly ascending order. An entry added out of place or twice therefore stops the build instead
 * of making lookups miss.
 */
#include "viewer/DirectDrawResultName.h"

#include <algorithm>
#include <array>
#include <iterator>

namespace viewer {
namespace {

// Codes are unsigned so the table sorts by bit pattern; as signed values the failure codes, whose
// top bit is set, would sort before zero.
struct ResultName {
  std::uint32_t Code;
  const char* Text;
};

// Sorted by code so the lookup can search it; the six codes outside
// DirectDraw's own facility come first.
constexpr ResultName Names[] = {
    {0x00000000u, "No Error"},
    {0x80004001u, "UNSUPPORTED"},
    {0x80004005u, "GENERIC"},
    {0x800401F0u, "NOTINITIALIZED"},
    {0x8007000Eu, "OUTOFMEMORY"},
    {0x80070057u, "INVALIDPARAMS"},
    {0x88760005u, "ALREADYINITIALIZED"},
    {0x8876000Au, "CANNOTATTACHSURFACE"},
    {0x88760014u, "CANNOTDETACHSURFACE"},
    {0x88760028u, "CURRENTLYNOTAVAIL"},
    {0x88760037u, "EXCEPTION"},
    {0x8876005Au, "HEIGHTALIGN"},
    {0x8876005Fu, "INCOMPATIBLEPRIMARY"},
    {0x88760064u, "INVALIDCAPS"},
    {0x8876006Eu, "INVALIDCLIPLIST"},
    {0x88760078u, "INVALIDMODE"},
    {0x88760082u, "INVALIDOBJECT"},
    {0x88760091u, "INVALIDPIXELFORMAT"},
    {0x88760096u, "INVALIDRECT"},
    {0x887600A0u, "LOCKEDSURFACES"},
    {0x887600AAu, "NO3D"},
    {0x887600B4u, "NOALPHAHW"},
    {0x887600CDu, "NOCLIPLIST"},
    {0x887600D2u, "NOCOLORCONVHW"},
    {0x887600D4u, "NOCOOPERATIVELEVELSET"},
    {0x887600D7u, "NOCOLORKEY"},
    {0x887600DCu, "NOCOLORKEYHW"},
    {0x887600DEu, "NODIRECTDRAWSUPPORT"},
    {0x887600E1u, "NOEXCLUSIVEMODE"},
    {0x887600E6u, "NOFLIPHW"},
    {0x887600F0u, "NOGDI"},
    {0x887600FAu, "NOMIRRORHW"},
    {0x887600FFu, "NOTFOUND"},
    {0x88760104u, "NOOVERLAYHW"},
    {0x88760118u, "NORASTEROPHW"},
    {0x88760122u, "NOROTATIONHW"},
    {0x88760136u, "NOSTRETCHHW"},
    {0x8876013Cu, "NOT4BITCOLOR"},
    {0x8876013Du, "NOT4BITCOLORINDEX"},
    {0x88760140u, "NOT8BITCOLOR"},
    {0x8876014Au, "NOTEXTUREHW"},
    {0x8876014Fu, "NOVSYNCHW"},
    {0x88760154u, "NOZBUFFERHW"},
    {0x8876015Eu, "NOZOVERLAYHW"},
    {0x88760168u, "OUTOFCAPS"},
    {0x8876017Cu, "OUTOFVIDEOMEMORY"},
    {0x8876017Eu, "OVERLAYCANTCLIP"},
    {0x88760180u, "OVERLAYCOLORKEYONLYONEACTIVE"},
    {0x88760183u, "PALETTEBUSY"},
    {0x88760190u, "COLORKEYNOTSET"},
    {0x8876019Au, "SURFACEALREADYATTACHED"},
    {0x887601A4u, "SURFACEALREADYDEPENDENT"},
    {0x887601AEu, "SURFACEBUSY"},
    {0x887601B3u, "CANTLOCKSURFACE"},
    {0x887601B8u, "SURFACEISOBSCURED"},
    {0x887601C2u, "SURFACELOST"},
    {0x887601CCu, "SURFACENOTATTACHED"},
    {0x887601D6u, "TOOBIGHEIGHT"},
    {0x887601E0u, "TOOBIGSIZE"},
    {0x887601EAu, "TOOBIGWIDTH"},
    {0x887601FEu, "UNSUPPORTEDFORMAT"},
    {0x88760208u, "UNSUPPORTEDMASK"},
    {0x88760219u, "VERTICALBLANKINPROGRESS"},
    {0x8876021Cu, "WASSTILLDRAWING"},
    {0x88760230u, "XALIGN"},
    {0x88760231u, "INVALIDDIRECTDRAWGUID"},
    {0x88760232u, "DIRECTDRAWALREADYCREATED"},
    {0x88760233u, "NODIRECTDRAWHW"},
    {0x88760234u, "PRIMARYSURFACEALREADYEXISTS"},
    {0x88760235u, "NOEMULATION"},
    {0x88760236u, "REGIONTOOSMALL"},
    {0x88760237u, "CLIPPERISUSINGHWND"},
    {0x88760238u, "NOCLIPPERATTACHED"},
    {0x88760239u, "NOHWND"},
    {0x8876023Au, "HWNDSUBCLASSED"},
    {0x8876023Bu, "HWNDALREADYSET"},
    {0x8876023Cu, "NOPALETTEATTACHED"},
    {0x8876023Du, "NOPALETTEHW"},
    {0x8876023Eu, "BLTFASTCANTCLIP"},
    {0x8876023Fu, "NOBLTHW"},
    {0x88760240u, "NODDROPSHW"},
    {0x88760241u, "OVERLAYNOTVISIBLE"},
    {0x88760242u, "NOOVERLAYDEST"},
    {0x88760243u, "INVALIDPOSITION"},
    {0x88760244u, "NOTAOVERLAYSURFACE"},
    {0x88760245u, "EXCLUSIVEMODEALREADYSET"},
    {0x88760246u, "NOTFLIPPABLE"},
    {0x88760247u, "CANTDUPLICATE"},
    {0x88760248u, "NOTLOCKED"},
    {0x88760249u, "CANTCREATEDC"},
    {0x8876024Au, "NODC"},
    {0x8876024Bu, "WRONGMODE"},
    {0x8876024Du, "NOTPALETTIZED"},
    {0x8876024Eu, "UNSUPPORTEDMODE"},
    {0x8876024Fu, "NOMIPMAPHW"},
    {0x88760250u, "INVALIDSURFACETYPE"},
    {0x8876026Cu, "DCALREADYCREATED"},
    {0x88760280u, "CANTPAGELOCK"},
    {0x88760294u, "CANTPAGEUNLOCK"},
    {0x887602A8u, "NOTPAGELOCKED"},
};

// Pins the entry count, so adding or removing a name means changing this number too.
static_assert(std::size(Names) == 100);

// Evaluated at compile time by the assertion below; the >= test rejects duplicates as well as
// descending pairs.
constexpr bool SortedByCode() {
  for (std::size_t i = 1; i < std::size(Names); ++i) {
    if (Names[i - 1].Code >= Names[i].Code) return false;
  }
  return true;
}
static_assert(SortedByCode());

}  // namespace

const char* DirectDrawResultName(std::int32_t result) {
  // A failing result is negative as int32; the cast gives the 32-bit pattern the table is sorted
  // by.
  const auto code = static_cast<std::uint32_t>(result);
  const auto* end = std::end(Names);
  // lower_bound returns the first entry whose code is not less than the wanted one, about seven
  // comparisons for 100 entries.
  const auto* found = std::lower_bound(std::begin(Names), end, code,
                                       [](const ResultName& entry, std::uint32_t value) { return entry.Code < value; });
  // Past the end means a code above the last entry; a different code means a gap in the table;
  // both give "Unknown Error".
  if (found != end && found->Code == code) return found->Text;
  return "Unknown Error";
}

}  // namespace viewer
