#include "capture_core/VideoInput.h"

#include <algorithm>
#include <iterator>
#include <thread>

#include "board/ZolApi32/ZolApi32.h"
#include "platform/display/DeviceIo.h"
#include "platform/base/BoardRegisters.h"
#include "platform/base/KernelControlCodes.h"
#include "platform/base/MessageBox.h"
#include "platform/base/Profile.h"

using namespace platform;

namespace {

constexpr const char* SETTINGS_FILE = "ruk.ini";
constexpr const char* CAPTION = "ZOLINPUT";
constexpr const char* DEVICE_NAME = "zolvrtks";

constexpr std::uint32_t WORD_B_FORMAT = BUFFER_B_FIXED | BUFFER_CAPTURE_ENABLE;

constexpr UINT TIMER_PERIOD_MS = 2;
constexpr DWORD SERVICE_STACK_BYTES = 8192;
constexpr DWORD FREE_MEMORY_NEEDED = 972800;

struct StandardRow {
  int LinesPerField;
  int FieldPeriod;
  std::uint16_t DecoderCode;
};
constexpr StandardRow STANDARDS[8] = {
    {240, 16683, 1},  // NTSC
    {240, 16683, 9},  // NTSC Kompensated
    {240, 16683, 7},  // NTSC Comb filter
    {240, 16683, 3},  // NTSC 44
    {288, 20000, 0},  // PAL B/G/I
    {240, 16683, 5},  // PAL M
    {288, 20000, 5},  // PAL N
    {288, 20000, 2},  // SECAM
};

bool InRange(int value, int low, int high) { return value >= low && value <= high; }

int ReadSetting(const char* section, const char* key, int def) {
  return static_cast<int>(GetPrivateProfileInt(section, key, def, SETTINGS_FILE));
}

}  // namespace

void BriefBusyWait() {
  // A counter in memory, so the compiler cannot drop the loop.
  volatile int counter = 1;
  while (counter < 50) counter = counter + 1;
}

VideoInput::VideoInput() { ReadSettings(); }

VideoInput::~VideoInput() {
  if (Channel.IsOpen() || Thread != nullptr || TimerId != 0 || FieldEvent != nullptr) Close();
  ReleaseSurfaces();
}

// Connector 0 is the composite jack, 1 the tuner, 2 S-video and 3 the
// composite signal on the mini-DIN; the pins depend on how the board was
// wired, hence the settings.
void VideoInput::ReadSettings() {
  DoubleBuffer = ReadSetting("Video", "DoubleBufferEnable", 0) != 0;

  int composite = ReadSetting("VideoInput", "Composite", 2);
  ConnectorPin[0] = static_cast<std::uint8_t>(InRange(composite, 1, 3) ? composite : 2);
  ConnectorMode[0] = 4;

  int tuner = ReadSetting("VideoInput", "Tuner", 3);
  ConnectorPin[1] = static_cast<std::uint8_t>(InRange(tuner, 1, 3) ? tuner : 3);
  ConnectorMode[1] = 4;

  // 12 and 13 select pins 2 and 3 in the decoder's other S-video mode.
  int svideo = ReadSetting("VideoInput", "SVideo", 3);
  int pin = 3;
  int mode = 5;
  if (InRange(svideo, 1, 3)) {
    pin = svideo;
  } else if (svideo == 12 || svideo == 13) {
    pin = svideo - 10;
    mode = 1;
  }
  ConnectorPin[2] = static_cast<std::uint8_t>(pin);
  ConnectorMode[2] = static_cast<std::uint8_t>(mode);
  ConnectorPin[3] = static_cast<std::uint8_t>(pin);
  ConnectorMode[3] = 4;
}

void VideoInput::ConnectorInput(int index, std::uint16_t& pin, std::uint16_t& mode) const {
  if (InRange(index, 0, 3)) {
    pin = ConnectorPin[index];
    mode = ConnectorMode[index];
  } else {
    pin = 1;
    mode = 4;
  }
}

bool VideoInput::Open() {
  if (Channel.IsOpen()) return true;

  if (Channel.Open(DEVICE_NAME, true) == INVALID_HANDLE_VALUE) {
    MessageBox(nullptr, "Could not open Kernel support", CAPTION, MB_OK);
    return false;
  }
  // A refused call is no register block either.
  std::uint32_t registers = Channel.Query(CODE_MAP_REGISTERS);
  Registers = RegisterBlock(registers == KernelChannel::CALL_FAILED ? 0 : registers);
  if (!Registers) {
    MessageBox(nullptr, "Devuve V2200 Graphic Board not found", CAPTION, MB_OK);
    return false;
  }

  if (ZolOpen() != 0) return false;
  ZolWriteRegister(0x140, 0x800);
  ZolSetWindow(2, 0, 0, 0, 0, 0, 0, 0, 3);
  ZolSetWindow(1, 0, 0, 0, 0, 0, 0, 0, 3);

  bool interrupts = Channel.Query(CODE_CAN_SIGNAL) != 0;
  FieldEvent = CreateEvent(nullptr, FALSE, FALSE, nullptr);
  StartFieldService(interrupts);

  if (DirectDraw != nullptr) {
    DDSCAPS caps;
    caps.dwCaps = DDSCAPS_OVERLAY | DDSCAPS_VIDEOMEMORY | DDSCAPS_LIVEVIDEO;
    DWORD total = 0;
    DWORD free = 0;
    if (FAILED(DirectDraw->GetAvailableVidMem(&caps, &total, &free))) free = 0;
    if (free < FREE_MEMORY_NEEDED)
      MessageBox(nullptr,
                 "Not enough free video memory available.\nOnly smaller video sizes may work.\n"
                 "Try to reduce screen resolution and/or color depth.",
                 CAPTION, MB_OK | MB_ICONINFORMATION);
  }
  return true;
}

// The service thread where the device signals fields, else the 2 ms timer.
// A thread that cannot be started falls back to the timer too, so a device
// that accepted the event never leaves the input without any service.
void VideoInput::StartFieldService(bool interrupts) {
  InterruptService = false;
  if (interrupts && FieldEvent != nullptr &&
      Channel.Call(CODE_SET_FIELD_EVENT, OpenVxDHandle(FieldEvent)) == 1) {
    StopService = false;
    Thread = CreateThread(nullptr, SERVICE_STACK_BYTES, &VideoInput::ServiceThreadProc, this, 0,
                          &ThreadId);
    if (Thread != nullptr) {
      SetThreadPriority(Thread, THREAD_PRIORITY_TIME_CRITICAL);
      InterruptService = true;
      return;
    }
    Channel.Query(CODE_END_SIGNALLING);
  }

  timeBeginPeriod(TIMER_PERIOD_MS);
  TimerId = timeSetEvent(TIMER_PERIOD_MS, TIMER_PERIOD_MS, &VideoInput::PollFieldProc,
                         reinterpret_cast<DWORD_PTR>(this), TIME_PERIODIC);
  if (TimerId == 0) {
    timeEndPeriod(TIMER_PERIOD_MS);
    MessageBox(nullptr, "Error Starting Timer", CAPTION, MB_OK);
  }
}

void VideoInput::Close() {
  // Capture must not go on writing into surfaces that are about to be given
  // back, nor the service hand them to sinks.
  if (Running) StopAcquisition();
  ReleaseSurfaces();
  StopFieldService();
  if (Channel.IsOpen()) {
    if (Registers) Channel.Call(CODE_UNMAP_REGISTERS, Registers.Address());
    Channel.Close();
  }
  Registers = RegisterBlock();
}

void VideoInput::StopFieldService() {
  if (TimerId != 0) {
    timeKillEvent(TimerId);
    timeEndPeriod(TIMER_PERIOD_MS);
    TimerId = 0;
    Sleep(50);
  }
  // The thread may be blocked in its wait: tell the device to stop
  // signalling, then wake the thread ourselves and let it see StopService.
  StopService = true;
  Channel.Query(CODE_END_SIGNALLING);
  if (Thread != nullptr) {
    SetEvent(FieldEvent);
    WaitForSingleObject(Thread, INFINITE);
    CloseHandle(Thread);
    Thread = nullptr;
    ThreadId = 0;
  }
  if (FieldEvent != nullptr) {
    CloseHandle(FieldEvent);
    FieldEvent = nullptr;
  }
  InterruptService = false;
}

void VideoInput::ReleaseSurfaces() {
  Surfaces[0].reset();
  Surfaces[1].reset();
  SurfaceAddress[0] = SurfaceAddress[1] = nullptr;
}

void VideoInput::WaitUntilIdle() const {
  while (InService) std::this_thread::yield();
}

// ------------------------------------------------------------ field service

DWORD VideoInput::ServiceThreadProc(void* self) {
  SetCurrentThreadName("zol-fieldsvc");
  return static_cast<VideoInput*>(self)->ServiceFields();
}

void VideoInput::PollFieldProc(UINT, UINT, DWORD_PTR user, DWORD_PTR, DWORD_PTR) {
  reinterpret_cast<VideoInput*>(user)->PollField();
}

DWORD VideoInput::ServiceFields() {
  Channel.Query(CODE_FIELD_STATUS);
  for (;;) {
    InService = false;
    WaitForSingleObject(FieldEvent, INFINITE);
    std::uint32_t status = Channel.Query(CODE_FIELD_STATUS);
    if (StopService) return 0;
    // InService is raised before Running is looked at: the owner clears
    // Running before it looks at InService, so one of the two sees the other.
    InService = true;
    if (!Running) continue;
    // No field flag and no loss: the field this wake-up was for has already
    // been acknowledged (by StartAcquisition, or by the status call of an
    // earlier wake-up that found two flags). There is no field to hand on.
    if ((status & (STATUS_FIELD_BITS | 1)) == 0) continue;

    // Bit 0, or both field flags at once, mean the device missed a field.
    if ((status & 1) != 0 || (status & STATUS_FIELD_BITS) == STATUS_FIELD_BITS) ++LostFieldCount;
    ++FieldCount;
    int parity = static_cast<int>((status >> 8) & 1);
    const bool firstField = ExpectedParity < 0;
    ExpectedParity = 1 - parity;
    if (!FrameMode) {
      DeliverField(parity);
      continue;
    }
    // With double buffering the device reports the surface it switched to;
    // the completed one is the other. A value it cannot have (a refused
    // status call) falls back to surface 0, which always exists.
    int buffer = 0;
    if (DoubleBuffer) {
      // The device first switches at a parity-0 field: a parity-1 field
      // before that went into the surface programmed at start, not into the
      // one the status would name, so it is counted but not handed on.
      if (firstField && parity == 1) continue;
      std::uint32_t switchedTo = status >> 16;
      buffer = switchedTo == 0 ? 1 : 0;
    }
    DeliverFrameField(parity, buffer);
  }
}

// The timer takes part in InService like the thread, so that stopping waits
// for a dispatch in progress here too. Frames are counted on parity-1 fields.
void VideoInput::PollField() {
  InService = true;
  if (Running) {
    std::uint32_t flags = Registers.Read32(REG_FIELD_STATUS) & STATUS_FIELD_BITS;
    if (flags != 0) {
      Registers.Write16(REG_FIELD_STATUS, static_cast<std::uint16_t>(flags));
      if (Running) {
        int parity = static_cast<int>((flags >> 8) & 1);
        if (parity == 1) ++FieldCount;
        if (ExpectedParity >= 0 && ExpectedParity != parity) ++LostFieldCount;
        ExpectedParity = 1 - parity;
        // In frame mode both fields share surface 0 (the timer cannot learn
        // which surface a double-buffering device completed, so it never
        // asks for one): surface 1 holds no field then.
        if (FrameMode)
          DeliverFrameField(parity, 0);
        else
          DeliverField(parity);
      }
    }
  }
  InService = false;
}

void VideoInput::DeliverFrameField(int parity, int buffer) {
  const BYTE* frame = SurfaceAddress[buffer];
  const BYTE* start = frame + parity * Pitch;
  for (int slot = 0; slot < 2; ++slot)
    if (Sinks[slot] != nullptr) Sinks[slot]->OnField(start, parity, 2 * Pitch, buffer);
  if (parity == 1 && Sinks[2] != nullptr) Sinks[2]->OnField(frame, 0, Pitch, buffer);
}

void VideoInput::DeliverField(int parity) {
  for (FieldSink* sink : Sinks)
    if (sink != nullptr) sink->OnField(SurfaceAddress[parity], parity, Pitch, parity);
}

// ------------------------------------------------------------ decoder setup

void VideoInput::SetStandard(int standard) {
  Standard = standard;
  if (!InRange(standard, 0, 7)) return;
  LinesPerField = STANDARDS[standard].LinesPerField;
  FieldPeriod = STANDARDS[standard].FieldPeriod;
}

std::uint16_t VideoInput::SelectConnector(int index) {
  Connector = index;
  std::uint16_t pin = 0;
  std::uint16_t mode = 0;
  ConnectorInput(index, pin, mode);
  return ZolSelectInput(pin, mode);
}

bool VideoInput::SetCaptureSize(int width, int height) {
  // Refused before a sink hears of it: a sink keeps the size it was asked
  // about, and a negative one would become a copy of negative length.
  if (width <= 0 || height <= 0) return false;
  NeedsBothFields = height > LinesPerField;
  WindowLeft = 800;
  WindowTop = 300;
  WindowRight = 0;
  WindowBottom = 0;
  for (int slot : {1, 2, 0}) {
    FieldSink* sink = Sinks[slot];
    if (sink == nullptr) continue;
    RECT need;
    if (!sink->NegotiateWindow(need, width, height, LinesPerField, Standard)) return false;
    WindowLeft = std::min<int>(WindowLeft, need.left);
    WindowTop = std::min<int>(WindowTop, need.top);
    WindowRight = std::max<int>(WindowRight, need.right);
    WindowBottom = std::max<int>(WindowBottom, need.bottom);
  }
  if (WindowTop >= WindowBottom || WindowLeft >= WindowRight) return false;
  CaptureWidth = width;
  CaptureHeight = height;
  FrameMode = NeedsBothFields && !FieldModeRequested;
  return true;
}

#if ZOL_BUILD_VIEWER
bool VideoInput::SetCaptureScale(int divisor) {
  if (divisor < 1) return false;
  if (LinesPerField == 240) return SetCaptureSize(640 / divisor, 480 / divisor);
  return SetCaptureSize(768 / divisor, 576 / divisor);
}
#endif

// Width class of the negotiated span: 0 = 640, 1 = 768, 2 = 800 pixels.
int VideoInput::WidthClass() const {
  int span = WindowRight - WindowLeft;
  if (span <= 640) return 0;
  if (span <= 768) return 1;
  return 2;
}

bool VideoInput::PrepareCapture() {
  if (DirectDraw == nullptr) return false;
  ReleaseSurfaces();

  static constexpr DWORD WIDTHS[3] = {640, 768, 800};
  DWORD height = LinesPerField == 240 ? 263 : 313;
  if (FrameMode) height *= 2;
  for (SurfacePointer& surface : Surfaces) {
    DDSURFACEDESC description;
    description.dwFlags = DDSD_CAPS | DDSD_WIDTH | DDSD_HEIGHT | DDSD_PIXELFORMAT;
    description.dwWidth = WIDTHS[WidthClass()];
    description.dwHeight = height;
    description.ddsCaps.dwCaps = DDSCAPS_OVERLAY | DDSCAPS_VIDEOMEMORY | DDSCAPS_LIVEVIDEO;
    description.ddpfPixelFormat.dwFlags = DDPF_FOURCC;
    description.ddpfPixelFormat.dwFourCC = FOURCC_UYVY;
    description.ddpfPixelFormat.dwRGBBitCount = 16;
    IDirectDrawSurface* created = nullptr;
    if (FAILED(DirectDraw->CreateSurface(&description, &created, nullptr)) || created == nullptr)
      return false;
    void* interface3 = nullptr;
    HRESULT result = created->QueryInterface(IID_IDirectDrawSurface3, &interface3);
    created->Release();
    if (FAILED(result) || interface3 == nullptr) return false;
    surface.reset(static_cast<IDirectDrawSurface3*>(interface3));
  }

  DDSURFACEDESC description;
  if (SUCCEEDED(Surfaces[0]->GetSurfaceDesc(&description))) Pitch = description.lPitch;

  std::uint16_t pin = 0;
  std::uint16_t mode = 0;
  ConnectorInput(Connector, pin, mode);
  ZolSelectInput(pin, mode);
  if (InRange(Standard, 0, 7)) ZolSetStandard(STANDARDS[Standard].DecoderCode);

  for (FieldSink* sink : Sinks)
    if (sink != nullptr) sink->OnStart();
  return true;
}

bool VideoInput::TakeSurfaceOffset(int index, std::uint32_t& offset, int& pitch) {
  IDirectDrawSurface3* surface = Surfaces[index].get();
  if (surface == nullptr) return false;
  DDSURFACEDESC description;
  HRESULT result;
  do {
    description = DDSURFACEDESC();
    result = surface->Lock(nullptr, &description, DDLOCK_WAIT, nullptr);
  } while (result == DDERR_WASSTILLDRAWING);
  if (FAILED(result)) return false;
  SurfaceAddress[index] = static_cast<BYTE*>(description.lpSurface);
  pitch = description.lPitch;
  // An address the device cannot translate must not become a capture
  // destination: the engine would write wherever the garbage pointed.
  std::uint32_t boardOffset = Channel.CallAddress(CODE_BOARD_OFFSET, description.lpSurface);
  surface->Unlock(description.lpSurface);
  if (boardOffset == KernelChannel::CALL_FAILED) return false;
  offset = boardOffset & BOARD_OFFSET_MASK;
  return true;
}

// Word A: destination of the parity-1 field with the format (line count,
// width class, interleaving, enable); word B: destination of the parity-0
// field and the capture enable. Offsets are in units of 8 bytes.
void VideoInput::ComputeBufferWords(std::uint32_t off0, std::uint32_t off1) {
  std::uint32_t format = (LinesPerField == 240 ? 0x01000000u : 0x03000000u) |
                         (static_cast<std::uint32_t>(WidthClass()) << 27) |
                         (FrameMode ? 0x20000000u : 0u) | 0x40000000u;
  std::uint32_t pitch = static_cast<std::uint32_t>(Pitch);
  if (FrameMode) {
    BufferWords[0] = ((off0 + pitch) / 8) | format;
    BufferWords[1] = ((off1 + pitch) / 8) | format;
    BufferWords[2] = (off0 / 8) | WORD_B_FORMAT;
    BufferWords[3] = (off1 / 8) | WORD_B_FORMAT;
  } else {
    BufferWords[0] = BufferWords[1] = (off1 / 8) | format;
    BufferWords[2] = BufferWords[3] = (off0 / 8) | WORD_B_FORMAT;
  }
}

void VideoInput::StartAcquisition() {
  if (!Registers || !Surfaces[0]) return;
  int pitch0 = 0;
  std::uint32_t off0 = 0;
  if (!TakeSurfaceOffset(0, off0, pitch0)) return;
  std::uint32_t off1 = off0;
  bool doubleBuffered = FrameMode && DoubleBuffer;
  if (!FrameMode || doubleBuffered) {
    int pitch1 = 0;
    if (!TakeSurfaceOffset(1, off1, pitch1)) return;
    if (pitch1 != Pitch) return;
  } else {
    // Surface 1 takes no part: no address of it may reach a sink.
    SurfaceAddress[1] = nullptr;
  }

  ComputeBufferWords(off0, off1);
  ExpectedParity = -1;

  ZolWriteRegister(0x150, 0x82);
  Registers.Write32(REG_BUFFER_A, BufferWords[0]);
  BriefBusyWait();
  Registers.Write32(REG_BUFFER_B, BufferWords[2]);
  // Deliberately only with the field thread: the 2 ms poll reads just the
  // field flags, never the device's status word that names the surface the
  // device switched to, so with alternation it would hand sinks a surface
  // the frame was not written to. Without the list every frame lands in
  // surface 0, which the timer service then delivers correctly.
  if (doubleBuffered && InterruptService)
    Channel.CallBuffer(CODE_BUFFER_LIST, sizeof(BufferWords), BufferWords);
  BriefBusyWait();
  std::uint32_t status = Registers.Read32(REG_FIELD_STATUS);
  BriefBusyWait();
  // Writing the set flags back acknowledges them; both field flags enabled.
  Registers.Write32(REG_FIELD_STATUS, (status & 0xFFFF0300u) | STATUS_ENABLE_BITS | STATUS_FIELD_BITS);
  Running = true;
}

void VideoInput::StopAcquisition() {
  if (!Running) return;
  Running = false;
  Channel.CallBuffer(CODE_BUFFER_LIST, 0, nullptr);
  Registers.Write32(REG_BUFFER_B, Registers.Read32(REG_BUFFER_B) & ~BUFFER_ENABLE_BITS);
  BriefBusyWait();
  Registers.Write16(REG_FIELD_STATUS, static_cast<std::uint16_t>(STATUS_FIELD_BITS));
  ZolWriteRegister(0x150, 0x02);
  // After this the owner may change what the service reads.
  WaitUntilIdle();
  Sleep(StopSettleMs);
}

bool VideoInput::ReleaseCapture() {
  if (Running) StopAcquisition();
  Running = false;
  WaitUntilIdle();
  for (FieldSink* sink : Sinks)
    if (sink != nullptr) sink->OnStop();
  ReleaseSurfaces();
  return true;
}

void VideoInput::Freeze(bool freeze) {
  if (!Running) return;
  if (freeze) {
    Registers.Write32(REG_BUFFER_B, Registers.Read32(REG_BUFFER_B) & ~BUFFER_ENABLE_BITS);
    BriefBusyWait();
    Registers.Write16(REG_FIELD_STATUS, static_cast<std::uint16_t>(STATUS_FIELD_BITS));
    Sleep(10);
  } else {
    Registers.Write32(REG_BUFFER_B, Registers.Read32(REG_BUFFER_B) | BUFFER_CAPTURE_ENABLE);
  }
}

bool VideoInput::UseDirectDraw(IDirectDraw2* directDraw) {
  if (Running) return false;
  DirectDraw = directDraw;
  return true;
}

bool VideoInput::PlugSink(int slot, FieldSink* sink) {
  if (Running || slot < 0 || slot >= static_cast<int>(std::size(Sinks))) return false;
  Sinks[slot] = sink;
  return true;
}

bool VideoInput::SetStopSettle(DWORD milliseconds) {
  if (Running) return false;
  StopSettleMs = milliseconds;
  return true;
}
