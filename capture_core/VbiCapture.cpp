#include "capture_core/VbiCapture.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "board/Linecap32/Linecap32.h"
#include "board/ZolApi32/ZolApi32.h"
#include "capture_core/KernelChannel.h"
#include "capture_core/VideoInput.h"
#include "platform/base/FlatMemory.h"
#include "platform/base/Format.h"
#include "platform/base/KernelControlCodes.h"
#include "platform/base/Profile.h"

namespace {

using platform::CODE_CHANNEL;
using platform::CODE_LINE_BYTES;
using platform::CODE_LINE_KIND;
using platform::CODE_REINSERTION_EXISTS;

constexpr std::uint32_t LINE_KIND_SYNTHESISED = 0x4000000;
constexpr std::uint32_t LINE_KIND_RAW = 0x389249A;

constexpr int PROCESSING_LIBRARY = 1;
constexpr int PROCESSING_NTSC = 2;
constexpr int PROCESSING_PAL = 3;

constexpr std::size_t RECORD_BYTES = 16;
constexpr std::size_t WAVE_BYTES = std::size_t(VbiCapture::WAVE_BLOCKS) * VbiCapture::WAVE_BLOCK_BYTES;

}  // namespace

VbiCapture::VbiCapture() {
  LinecapOpen(LINECAP_OPEN_VALUE);
  // A negative size would make the queue's size negative; it means no queue
  // room at all, like 0.
  int queueSize = static_cast<int>(
      platform::GetPrivateProfileInt(PROFILE_SECTION, "QueueSize", DEFAULT_QUEUE_SIZE, PROFILE_FILE));
  QueueSize = std::max(queueSize, 0);
  RawDataMode = static_cast<int>(
      platform::GetPrivateProfileInt(PROFILE_SECTION, "RawDataMode", 0, PROFILE_FILE));

  auto* flat = static_cast<std::uint8_t*>(platform::AllocateFlat(WAVE_BYTES + RECORD_BYTES));
  if (flat != nullptr) {
    WaveBuffer = flat;
    Record = reinterpret_cast<std::uint32_t*>(flat + WAVE_BYTES);
  }

  QueueEvent = platform::CreateEvent(nullptr, platform::FALSE, platform::FALSE, nullptr);
  if (QueueEvent != nullptr)
    WorkerThread = platform::CreateThread(nullptr, 8192, &VbiCapture::WorkerMain, this, 0, &ThreadId);
  if (WorkerThread != nullptr)
    platform::SetThreadPriority(WorkerThread, platform::THREAD_PRIORITY_HIGHEST);
}

VbiCapture::~VbiCapture() {
  Active.store(false);
  StopWorker();
  if (QueueEvent != nullptr) platform::CloseHandle(QueueEvent);
  QueueEvent = nullptr;
  LinecapClose();
  SaveStatistics();
  FreeQueue();
  if (WaveBuffer != nullptr) platform::FreeFlat(WaveBuffer);
  WaveBuffer = nullptr;
  Record = nullptr;
}

// The worker may be asleep in its wait: it is woken to see the exit flag,
// then joined.
void VbiCapture::StopWorker() {
  if (WorkerThread == nullptr) return;
  WorkerExit.store(true);
  platform::SetEvent(QueueEvent);
  platform::WaitForSingleObject(WorkerThread, platform::INFINITE);
  platform::CloseHandle(WorkerThread);
  WorkerThread = nullptr;
}

void VbiCapture::SaveStatistics() const {
  VbiStatistics s = Statistics();
  const std::pair<const char*, int> keys[] = {
      {"QueueFill", s.QueueFill},
      {"FrameCount", s.FrameCount},
      {"DroppedCount", s.DroppedCount},
      {"LineMismatchCount", s.LineMismatchCount},
      {"LostCount", s.LostCount},
      {"OverwrittenCount", s.OverwrittenCount},
      {"ProcessedFields", s.ProcessedFields},
      {"FramingCodes", s.FramingCodes},
      {"FramingCodesError1Bit", s.FramingCodesError1Bit},
      {"FramingCodesErrorXBit", s.FramingCodesErrorXBit},
  };
  std::vector<std::pair<std::string, std::string>> texts;
  for (const auto& [key, value] : keys) {
    char text[16];
    platform::wsprintf(text, "%d", value);
    texts.emplace_back(key, text);
  }
  // One replacement of the file: the set is written whole or not at all,
  // and when not, the counts are lost, so the user is told.
  if (!platform::WritePrivateProfileKeys(PROFILE_SECTION, texts, PROFILE_FILE)) {
    std::fprintf(stderr, "%s: the VBI statistics could not be written (error %lu)\n", PROFILE_FILE,
                 static_cast<unsigned long>(platform::GetLastError()));
  }
}

VbiStatistics VbiCapture::Statistics() const {
  VbiStatistics s;
  s.QueueFill = MaxFill.load(std::memory_order_relaxed);
  s.FrameCount = FrameCount.load(std::memory_order_relaxed);
  s.DroppedCount = DroppedCount.load(std::memory_order_relaxed);
  s.LineMismatchCount = LineMismatchCount.load(std::memory_order_relaxed);
  s.LostCount = LostCount.load(std::memory_order_relaxed);
  s.OverwrittenCount = OverwrittenCount.load(std::memory_order_relaxed);
  s.ProcessedFields = ProcessedFields.load(std::memory_order_relaxed);
  s.FramingCodes = FramingCodes.load(std::memory_order_relaxed);
  s.FramingCodesError1Bit = FramingCodesError1Bit.load(std::memory_order_relaxed);
  s.FramingCodesErrorXBit = FramingCodesErrorXBit.load(std::memory_order_relaxed);
  return s;
}

const KernelChannel* VbiCapture::Channel() const {
  return Input != nullptr ? &Input->Channel : nullptr;
}

bool VbiCapture::Attach(platform::HINSTANCE, platform::IDirectDraw2*, VideoInput* input) {
  Input = input;
  const KernelChannel* channel = Channel();
  std::uint32_t exists = channel != nullptr ? channel->Query(CODE_REINSERTION_EXISTS)
                                            : KernelChannel::CALL_FAILED;
  // A failed call answers 0xFFFFFFFF, which counts as -1.
  if (static_cast<std::int32_t>(exists) <= 0)
    RawDataMode = 0;
  else
    Reinsertion = true;
  return true;
}

#if defined(ZOL_BUILD_DRIVER)
void VbiCapture::SetChannel(int code) {
  ChannelCode = code;
  int settle = SettleFields.load();
  while (settle < SETTLE_AFTER_CHANNEL &&
         !SettleFields.compare_exchange_weak(settle, SETTLE_AFTER_CHANNEL)) {
  }
  const KernelChannel* channel = Channel();
  if ((Processing == PROCESSING_NTSC || Processing == PROCESSING_PAL) && channel != nullptr &&
      channel->IsOpen())
    channel->Call(CODE_CHANNEL, static_cast<std::uint32_t>(code));
}
#endif

bool VbiCapture::NegotiateWindow(platform::RECT& need, int, int, int linesPerField, int) {
  need.left = 0;
  need.right = 64;
  if (linesPerField == 240) {
    need.top = 10;
    need.bottom = 22;
    VbiLines = 12;
    if (RawDataMode) {
      need.left = 20;
      need.right = 570;
    }
  } else {
    need.top = 7;
    need.bottom = 23;
    VbiLines = 16;
  }
  return true;
}

void VbiCapture::FreeQueue() {
  if (QueueBase != nullptr) platform::FreeFlat(QueueBase);
  QueueBase = WritePos = ReadPos = QueueEnd = nullptr;
  QueueFill.store(0);
}

// Returns once the worker is outside the queue. It tests Active before
// every entry, and Active is cleared before this is called, so once it has
// been seen idle it stays out.
void VbiCapture::WaitWorkerIdle() {
  while (WorkerBusy.load()) {
  }
}

bool VbiCapture::OnStart() {
  // A start without a stop before it must not pull the queue from under
  // the worker.
  Active.store(false);
  WaitWorkerIdle();
  FreeQueue();

  LineBytes = (VbiLines == 12 && RawDataMode) ? RAW_LINE_BYTES : SLICED_LINE_BYTES;
  EntrySize = VbiLines * LineBytes + 4;
  std::size_t bytes = std::size_t(QueueSize) * std::size_t(EntrySize);
  // With no room for an entry a queue still exists, so that every field is
  // counted as dropped.
  QueueBase = static_cast<std::uint8_t*>(platform::AllocateFlat(std::max<std::size_t>(bytes, 1)));
  if (QueueBase == nullptr && bytes > 1) {
    // A queue too large for memory: said once (the size is then 0), and a
    // queue without room takes its place, so every field is still counted
    // (as dropped) and the figures add up.
    std::fprintf(stderr, "%s: [%s] QueueSize=%d needs %zu bytes, which cannot be allocated; "
                 "VBI fields are dropped\n", PROFILE_FILE, PROFILE_SECTION, QueueSize, bytes);
    QueueSize = 0;
    bytes = 0;
    QueueBase = static_cast<std::uint8_t*>(platform::AllocateFlat(1));
  }
  if (QueueBase == nullptr) return false;
  WritePos = ReadPos = QueueBase;
  QueueEnd = QueueBase + bytes;

  SettleFields.store(SETTLE_AFTER_START);
  ExpectedCounter = -1;
  LineNumbers[0] = 7;
  LineNumbers[1] = VbiLines == 16 ? 320 : 270;

  const KernelChannel* channel = Channel();
  auto call = [&](std::uint32_t code, std::uint32_t value) {
    if (channel != nullptr) channel->Call(code, value);
  };
  if (VbiLines == 16) {
    ZolPrepareVbi(1, 0);
    ZolSetWindow(3, 320, 335, 7, 22, 0, 0, 0, 0);
    Processing = PROCESSING_LIBRARY;
    ZolSetVbiOutput(2, 4);
    if (Reinsertion) {
      call(CODE_LINE_KIND, LINE_KIND_SYNTHESISED);
      call(CODE_LINE_BYTES, WAVE_BLOCK_BYTES);
      call(CODE_CHANNEL, static_cast<std::uint32_t>(ChannelCode));
      Processing = PROCESSING_PAL;
    }
  } else {
    ZolPrepareVbi(386, 0);
    ZolSetWindow(3, 273, 284, 10, 21, 0, 0, 0, 0);
    Processing = Reinsertion ? PROCESSING_NTSC : PROCESSING_LIBRARY;
    if (RawDataMode) {
      call(CODE_LINE_KIND, LINE_KIND_RAW);
      call(CODE_LINE_BYTES, RAW_LINE_BYTES);
      ZolSetVbiOutput(1, 4);
    } else {
      if (Reinsertion) {
        call(CODE_LINE_KIND, LINE_KIND_SYNTHESISED);
        call(CODE_LINE_BYTES, WAVE_BLOCK_BYTES);
      }
      ZolSetVbiOutput(2, 4);
    }
    if (Reinsertion) call(CODE_CHANNEL, static_cast<std::uint32_t>(ChannelCode));
  }
  Active.store(true);
  return true;
}

bool VbiCapture::OnStop() {
  Active.store(false);
  WaitWorkerIdle();
  FreeQueue();
  EntrySize = 0;
  return true;
}

void VbiCapture::OnField(const platform::BYTE* fieldStart, int parity, int pitch, int) {
  if (!Active.load() || QueueBase == nullptr) return;
  if (QueueFill.load() >= QueueSize) {
    DroppedCount.fetch_add(1, std::memory_order_relaxed);
    return;
  }
  std::int32_t parityWord = parity;
  std::memcpy(WritePos, &parityWord, sizeof parityWord);
  std::uint8_t* line = WritePos + 4;
  for (int k = 0; k < VbiLines; ++k, line += LineBytes)
    std::memcpy(line, fieldStart + std::ptrdiff_t(k) * pitch, std::size_t(LineBytes));
  WritePos += EntrySize;
  if (WritePos >= QueueEnd) WritePos = QueueBase;
  // Only now may the worker see the entry.
  platform::InterlockedIncrement(&QueueFill);
  platform::SetEvent(QueueEvent);
}

platform::DWORD VbiCapture::WorkerMain(void* self) {
  platform::SetCurrentThreadName("zol-vbi");
  static_cast<VbiCapture*>(self)->RunWorker();
  return 0;
}

void VbiCapture::RunWorker() {
  for (;;) {
    WorkerBusy.store(false);
    platform::WaitForSingleObject(QueueEvent, platform::INFINITE);
    if (WorkerExit.load()) return;
    WorkerBusy.store(true);
    if (QueueFill.load() <= 0) continue;
    DrainQueue();
  }
}

void VbiCapture::DrainQueue() {
  while (Active.load()) {
    FrameCount.fetch_add(1, std::memory_order_relaxed);
    SettleOneField();
    int fill = QueueFill.load();
    if (fill > MaxFill.load(std::memory_order_relaxed)) MaxFill.store(fill, std::memory_order_relaxed);
    ProcessEntry(ReadPos);
    ReadPos += EntrySize;
    if (ReadPos >= QueueEnd) ReadPos = QueueBase;
    if (platform::InterlockedDecrement(&QueueFill) <= 0) return;
  }
}

// Lowers SettleFields by one unless it is 0; SetChannel may raise it at the
// same time, and a raise must not be lost.
bool VbiCapture::SettleOneField() {
  int settle = SettleFields.load();
  while (settle > 0 && !SettleFields.compare_exchange_weak(settle, settle - 1)) {
  }
  return settle > 0;
}

void VbiCapture::ProcessEntry(std::uint8_t* entry) {
  std::int32_t parity = 0;
  std::memcpy(&parity, entry, sizeof parity);
  std::uint8_t* lines = entry + 4;
  if (Processing == PROCESSING_NTSC && RawDataMode) {
    SubmitRaw(lines, parity);
    return;
  }
  Decode(lines);
  if (SettleFields.load() != 0) return;
  CheckIntegrity(parity);
  std::uint8_t* b = Decoded;
  switch (Processing) {
    case PROCESSING_NTSC:
      ReinsertNtsc(b, (b[0] & 4) ? 0 : 1);
      LinecapProcessField(static_cast<std::uint16_t>(VbiLines), b);
      break;
    case PROCESSING_PAL:
      LinecapProcessField(static_cast<std::uint16_t>(VbiLines), b);
      ReinsertPal(b, (b[0] & 4) ? 0 : 1);
      break;
    default:
      LinecapProcessField(static_cast<std::uint16_t>(VbiLines), b);
      break;
  }
}

// Sliced form: a data byte is spread over the high nibbles of the two bytes
// of a 16-bit unit; the low nibbles carry nothing.
void VbiCapture::Decode(const std::uint8_t* lines) {
  for (int k = 0; k < VbiLines; ++k) {
    const std::uint8_t* units = lines + std::ptrdiff_t(k) * LineBytes;
    std::uint8_t* out = Decoded + k * DECODED_LINE_BYTES;
    for (int i = 0; i < DECODED_LINE_BYTES; ++i)
      out[i] = static_cast<std::uint8_t>((units[2 * i] & 0xF0) | (units[2 * i + 1] >> 4));
  }
}

void VbiCapture::CheckIntegrity(int parity) {
  const std::uint8_t* b = Decoded;
  if (ExpectedCounter != -1 && ExpectedCounter != (b[0] & 0xF8))
    LostCount.fetch_add(1, std::memory_order_relaxed);
  // The counter advances after a field whose identifier bit is 0, the
  // second of a frame: flipping bit 2 and adding 4 carries into bit 3 then.
  ExpectedCounter = ((b[0] ^ 4) + 4) & 0xF8;
  ProcessedFields.fetch_add(1, std::memory_order_relaxed);
  if ((b[0] & 3) * 256 + b[1] != LineNumbers[parity & 1])
    LineMismatchCount.fetch_add(1, std::memory_order_relaxed);
  if (((b[(VbiLines - 1) * DECODED_LINE_BYTES] ^ b[0]) & 0xFC) != 0)
    OverwrittenCount.fetch_add(1, std::memory_order_relaxed);
}

// The decoder stores raw samples with the two bytes of each 16-bit unit
// swapped; the device wants them in wire order.
void VbiCapture::SubmitRaw(std::uint8_t* lines, int parity) {
  if (!ReinsertionOn()) return;
  std::uint8_t* end = lines + std::ptrdiff_t(VbiLines) * LineBytes;
  for (std::uint8_t* unit = lines; unit + 1 < end; unit += 2) std::swap(unit[0], unit[1]);
  SubmitWaves(lines, RAW_LINE_MASK, parity);
}
