#pragma once
// The one capture device of a process: the kernel support channel, the
// mapped registers, the decoder, the two capture surfaces in video memory
// and the field service that hands every captured field to up to three
// field sinks.
//
// Threads. Everything here is called on the owner's thread (the viewer's
// window thread, or the capture driver's calls), except the field service:
// either a thread at time-critical priority woken by the kernel device once
// per field (ServiceFields), or, where the device cannot signal, a 2 ms
// multimedia timer that polls the field flags (PollField). The service only
// reads what the owner sets up, and the owner changes it only while Running
// is false and InService has been seen false, so no lock is needed.
//
// Ownership. The owner creates the object, gives it DirectDraw
// (UseDirectDraw) and plugs its sinks (PlugSink); both stay the owner's
// (borrowed here, never released).
// The capture surfaces, the channel, the event, the thread and the timer
// are owned here. Non-copyable and non-movable: the service holds `this`.

#include <atomic>
#include <cstdint>
#include <memory>

#include "capture_core/FieldSink.h"
#include "capture_core/KernelChannel.h"
#include "capture_core/RegisterBlock.h"
#include "platform/display/DirectDraw.h"
#include "platform/base/Threads.h"
#include "platform/base/Types.h"

// Spaces consecutive register writes; the board needs a moment between
// them (a counter from 1 to 50).
void BriefBusyWait();

class VideoInput {
 public:
  using SurfacePointer = platform::ComPointer<platform::IDirectDrawSurface3>;

  // Reads the settings of "ruk.ini"; opens nothing.
  VideoInput();
  // Closes what Open left open.
  ~VideoInput();
  VideoInput(const VideoInput&) = delete;
  VideoInput& operator=(const VideoInput&) = delete;

  // Opens the kernel channel, maps the registers, starts the decoder and the
  // field service. Failures are shown in message boxes captioned "ZOLINPUT"
  // (a refused decoder start is silent). True at once when already open.
  bool Open();
  // Ends the field service, releases the surfaces, stops acquisition,
  // releases the register mapping and closes the channel. The owner
  // destroys the object right after.
  void Close();

  // Stores the standard; 0..7 also set LinesPerField and FieldPeriod.
  void SetStandard(int standard);
  // Stores the connector and tells the decoder at once; answers the
  // decoder's result. Outside 0..3: pin 1, mode 4.
  std::uint16_t SelectConnector(int index);
  // Negotiates width x height with the sinks (slots 1, 2, 0). True when
  // every sink agreed and their union is not empty; then CaptureWidth,
  // CaptureHeight and FrameMode are the new ones.
  bool SetCaptureSize(int width, int height);
#if ZOL_BUILD_VIEWER
  // 1/divisor of the full picture (640 x 480 or 768 x 576). False for a
  // divisor below 1.
  bool SetCaptureScale(int divisor);
#endif
  // Creates the two capture surfaces, configures the decoder and starts the
  // sinks. False without DirectDraw or when a surface cannot be made.
  bool PrepareCapture();
  // Programs the capture buffers and enables capture; Running is set last.
  // Returns without starting when something is missing or refused.
  void StartAcquisition();
  // Disables capture; Running is cleared first. Waits for the field service
  // to leave its field, then StopSettleMs for the board to settle.
  void StopAcquisition();
  // Stops acquisition, stops the sinks and releases the surfaces. True.
  bool ReleaseCapture();
  // While acquiring: true stops writing into memory, false resumes it. The
  // field service keeps running.
  void Freeze(bool freeze);

  // Wiring, on the owner's thread while acquisition is stopped (Running
  // false: the field service then touches none of it). Each answers false
  // and changes nothing while acquisition runs.
  //
  // The DirectDraw object the capture surfaces come from (borrowed, never
  // released here). Before Open, which checks the free video memory.
  bool UseDirectDraw(platform::IDirectDraw2* directDraw);
  // Plugs sink into slot 0, 1 or 2 (null empties the slot); the sink is
  // borrowed and must outlive its time in the slot. False for another slot.
  bool PlugSink(int slot, FieldSink* sink);
  // The board's settle after acquisition stops; only the driver library's
  // tests shorten it.
  bool SetStopSettle(platform::DWORD milliseconds);

  // Set by the owner while acquisition is stopped; the field service only
  // reads them while it runs. Most are set through the operations above and
  // SetStandard, SelectConnector, SetCaptureSize and PrepareCapture.
  int CaptureWidth = 0;
  int CaptureHeight = 0;
  int LinesPerField = 240;
  int FieldPeriod = 16683;
  int Standard = 0;
  int Connector = 0;
  std::uint8_t ConnectorPin[4] = {0, 0, 0, 0};
  std::uint8_t ConnectorMode[4] = {0, 0, 0, 0};
  // Union of the sinks' needs; WindowTop is the first captured field line.
  int WindowLeft = 0;
  int WindowTop = 0;
  int WindowRight = 0;
  int WindowBottom = 0;
  int Pitch = 0;
  bool FrameMode = false;
  bool DoubleBuffer = false;
  // Set by a sink in NegotiateWindow to force one field per surface.
  bool FieldModeRequested = false;
  bool NeedsBothFields = false;
  // Linear addresses of the surfaces, taken when acquisition starts; null
  // for a surface that acquisition does not use.
  platform::BYTE* SurfaceAddress[2] = {nullptr, nullptr};
  // A0, A1, B0, B1 as last programmed.
  std::uint32_t BufferWords[4] = {0, 0, 0, 0};
  // SetStopSettle. Before Open.
  platform::DWORD StopSettleMs = 500;

  // Written by the field service while it runs. The owner sets
  // ExpectedParity only before Running (StartAcquisition), so it needs no
  // atomic; the rest are atomic.
  int ExpectedParity = -1;
  // Field counters: read and zeroed by the owner (a field counted between
  // its read and its reset is lost from the statistics, as intended).
  std::atomic<int> FieldCount{0};
  std::atomic<int> LostFieldCount{0};
  // The stop handshake: stopping clears Running first, then waits until
  // InService is false. StopService ends the service thread.
  std::atomic<bool> Running{false};
  std::atomic<bool> InService{false};
  std::atomic<bool> StopService{false};

  // Borrowed: the owner's, never released here (UseDirectDraw, PlugSink).
  platform::IDirectDraw2* DirectDraw = nullptr;
  // Null = empty slot.
  FieldSink* Sinks[3] = {nullptr, nullptr, nullptr};

  // Owned. The capture surfaces (sinks read them on the field service), the
  // kernel channel, the register mapping, and the field service's thread,
  // event and timer.
  SurfacePointer Surfaces[2];
  KernelChannel Channel;
  RegisterBlock Registers;
  platform::UINT TimerId = 0;
  platform::DWORD ThreadId = 0;
  platform::Handle Thread = nullptr;
  platform::Handle FieldEvent = nullptr;

 private:
  void ReadSettings();
  // Picks the 16-bit decoder pin and mode of a connector index.
  void ConnectorInput(int index, std::uint16_t& pin, std::uint16_t& mode) const;
  void StartFieldService(bool interrupts);
  void StopFieldService();
  void ReleaseSurfaces();
  // Busy-polls until the field service is outside a field. Call only after
  // clearing Running.
  void WaitUntilIdle() const;
  int WidthClass() const;
  // Locks surface index (retrying while the blitter still draws), takes its
  // address and pitch, and asks the device for its board offset (low 23
  // bits). False when the surface cannot be locked or has no offset.
  bool TakeSurfaceOffset(int index, std::uint32_t& offset, int& pitch);
  void ComputeBufferWords(std::uint32_t off0, std::uint32_t off1);

  static platform::DWORD ServiceThreadProc(void* self);
  static void PollFieldProc(platform::UINT timerId, platform::UINT message,
                            platform::DWORD_PTR user, platform::DWORD_PTR, platform::DWORD_PTR);
  // Service thread body: waits for the field event, asks for the field
  // status and dispatches.
  platform::DWORD ServiceFields();
  // Timer body, every 2 ms.
  void PollField();
  // Frame mode: each field to slots 0 and 1, the whole frame of buffer to
  // slot 2 after its parity-1 field.
  void DeliverFrameField(int parity, int buffer);
  // Field mode: the field's own surface to slots 0, 1, 2.
  void DeliverField(int parity);

  // Double buffering is set up for the device only where its field status
  // tells which surface completed, that is with the service thread.
  bool InterruptService = false;
};
