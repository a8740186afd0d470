#include "display_panel/BoardControl.h"

#include <algorithm>
#include <cmath>

#include "display_panel/PanelLock.h"
#include "platform/ui/WindowDC.h"

namespace vrtpanel {

using namespace platform;

namespace {

// One escape on the window's device context (the whole screen for null);
// answers what ExtEscape answers. A window that is gone (a sheet closed
// while its refresh sequence still runs) reaches the same driver through
// the screen, so putting a tried rate back never depends on the page.
int Escape(HWND window, int code, const void* in, int inSize, void* out, int outSize) {
  HDC dc = GetDC(window);
  if (dc == nullptr && window != nullptr) {
    window = nullptr;
    dc = GetDC(nullptr);
  }
  int answer = ExtEscape(dc, code, inSize, static_cast<const char*>(in), outSize,
                         static_cast<char*>(out));
  ReleaseDC(window, dc);
  return answer;
}

std::uint32_t BoardControl(HWND window, const BoardControlRequest& request, int size) {
  BoardControlReply reply;
  Escape(window, ESC_BOARD_CONTROL, &request, size, &reply, sizeof reply);
  return reply.result;
}

std::uint32_t ShortRequest(HWND window, std::uint32_t function, std::uint32_t operation,
                           std::uint32_t value = 0) {
  BoardControlRequest request;
  request.function = function;
  request.operation = operation;
  request.value = value;
  return BoardControl(window, request, SHORT_REQUEST_SIZE);
}

}  // namespace

GammaRamp MakeGammaRamp(std::uint32_t tenths) {
  double exponent = 1.0 / (tenths * 0.1);
  GammaRamp ramp{};
  for (std::uint32_t i = 0; i < GAMMA_TABLE_SIZE; ++i) {
    auto level = static_cast<std::uint32_t>(255.0 * std::pow(i * (1.0 / 255.0), exponent));
    ramp[i] = level | level << 8 | level << 16;
  }
  return ramp;
}

bool IdentifyDriver() {
  return ShortRequest(nullptr, BC_IDENTIFY, BOARD_IDENTIFICATION) == BOARD_IDENTIFICATION;
}

std::int32_t QueryRefresh(HWND window) {
  return static_cast<std::int32_t>(ShortRequest(window, BC_REFRESH, BC_OP_QUERY));
}

RefreshChange SetRefresh(HWND window, std::int32_t setting, std::int32_t* inForce) {
  PanelLock lock;
  std::int32_t now = QueryRefresh(window);
  RefreshChange change = RefreshChange::Unchanged;
  if (now != setting) {
    now = static_cast<std::int32_t>(
        ShortRequest(window, BC_REFRESH, BC_OP_CHANGE, static_cast<std::uint32_t>(setting)));
    change = now == setting ? RefreshChange::Changed : RefreshChange::Refused;
  }
  if (inForce) *inForce = now;
  return change;
}

std::uint32_t QueryRateMask(HWND window) {
  std::uint32_t mask = ShortRequest(window, BC_REFRESH, BC_OP_RATE_MASK);
  return mask == 0 ? 0xFF : mask;
}

std::uint32_t QueryGamma(HWND window) { return ShortRequest(window, BC_GAMMA, BC_OP_QUERY); }

bool ApplyGamma(HWND window, std::uint32_t tenths) {
  BoardControlRequest request;
  request.function = BC_GAMMA;
  request.operation = BC_OP_CHANGE;
  request.value = tenths;
  GammaRamp ramp = MakeGammaRamp(tenths);
  std::copy(ramp.begin(), ramp.end(), request.data);
  return BoardControl(window, request, GAMMA_REQUEST_SIZE) == 1;
}

bool QuerySwitch(HWND window, std::uint32_t function) {
  return ShortRequest(window, function, BC_OP_QUERY) == 1;
}

void SetSwitch(HWND window, std::uint32_t function, bool wanted) {
  PanelLock lock;
  if (QuerySwitch(window, function) != wanted) ShortRequest(window, function, BC_OP_CHANGE);
}

std::uint8_t QueryTvEncoder(HWND window) {
  // The driver also writes a byte, which nobody reads: the kind comes back
  // as the escape's answer.
  char unused = 0;
  return static_cast<std::uint8_t>(Escape(window, ESC_TV_ENCODER, nullptr, 0, &unused, 1));
}

void SendTvSettings(HWND window, const TvSettings& settings) {
  Escape(window, ESC_TV_SETTINGS, &settings, sizeof settings, nullptr, 0);
}

}  // namespace vrtpanel
