/*
 * Runs the VBI side of a probe. Start optionally opens an append-mode dump file and hooks
 * re-insertion submissions into it, then plugs a VbiCapture into slot 1 and attaches it. Finish
 * unplugs and destroys the capture, ends the dump and prints the counters. EndDump is shared with
 * the destructor, so the hook and the file are released even when Finish never runs.
 */
#include "hosts/zolprobe/ProbeVbi.h"

#include "board/Board.h"
#include "board/Linecap32/LinecapObservation.h"
#include "board/vbi/VbiSlicer.h"
#include "capture_core/VideoInput.h"

ProbeVbi::~ProbeVbi() { EndDump(); }

bool ProbeVbi::Start(VideoInput& input, platform::IDirectDraw2* directDraw,
                     const std::string& dumpPath, std::string& error) {
  if (!dumpPath.empty()) {
    DumpPath = dumpPath;
    // Binary append mode lets repeated runs add their records to the same file.
    Dump = std::fopen(dumpPath.c_str(), "ab");
    if (Dump == nullptr) {
      error = "cannot open " + dumpPath + " for appending";
      return false;
    }
    board::Board::Instance().Reinsertion().SetSubmissionHook(
        [this](const board::ReinsertionSubmission& submission) {
          std::vector<std::uint8_t> record = board::ReinsertionRecord(
              submission.LineMask, submission.FieldFlag, submission.Reserved, submission.LineBytes,
              submission.Lines);
          // Runs on the VBI worker, and only records written in full are counted.
          if (std::fwrite(record.data(), 1, record.size(), Dump) == record.size()) ++DumpRecords;
        });
  }
  Capture = std::make_unique<VbiCapture>();
  input.PlugSink(1, Capture.get());
  Capture->Attach(nullptr, directDraw, &input);
  return true;
}

void ProbeVbi::Finish(VideoInput& input) {
  if (!Capture) return;
  input.PlugSink(1, nullptr);
  // The statistics are read before the reset, because the capture object is gone afterwards.
  VbiStatistics statistics = Capture->Statistics();
  Capture.reset();
  // This comes after Capture.reset so that the hook is cleared only once no worker can still call
  // it.
  EndDump();
  std::printf("vbi: queued=%d dropped=%d analysed=%d captions=\"%s\"\n", statistics.FrameCount,
              statistics.DroppedCount, statistics.ProcessedFields, linecap::CaptionText().c_str());
  // The line is printed whenever a dump path was set, even if no records were written.
  if (DumpRecords > 0 || !DumpPath.empty())
    std::printf("reinsertion dump: %s, %ld records\n", DumpPath.c_str(), DumpRecords);
  std::fflush(stdout);
}

void ProbeVbi::EndDump() {
  if (Dump == nullptr) return;
  // The worker is gone (or never ran) once the capture is destroyed, so no
  // submission can arrive any more.
  board::Board::Instance().Reinsertion().SetSubmissionHook({});
  std::fclose(Dump);
  Dump = nullptr;
}
