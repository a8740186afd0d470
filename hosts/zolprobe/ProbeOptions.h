#pragma once
// Command line of zolprobe. To add an option: add a member to ProbeOptions
// and one row to the table in ProbeOptions.cpp (name, value name, help text,
// and the function that stores the value); usage and parsing follow from the
// table.

#include <string>

struct ProbeOptions {
  int Seconds = 5;
  int Standard = 4;     // PAL B/G/I
  int Connector = 0;    // composite
  int Scale = 1;        // capture scale divisor, used when no size is given
  int Width = 0;        // --size WxH; 0 = use Scale
  int Height = 0;
  std::string DumpPath; // --dump FILE.y4m; empty = no dump
  int WindowWidth = 0;  // --window WxH: present into a video window; 0 = the probe sink
  int WindowHeight = 0;
  std::string SnapshotPath;  // --snapshot FILE.ppm (with --window)
  bool DeInterlaceGiven = false;  // --deinterlace 0|1|2 (with --window)
  int DeInterlace = 0;
  bool Vbi = false;     // --vbi: a VbiCapture in slot 1 for the run
  std::string ReinsertionDumpPath;  // --reinsertion-dump FILE; implies --vbi
  bool Help = false;
  bool ListStandards = false;  // --list-standards, --list-inputs: print the names and stop
  bool ListInputs = false;
};

// Parses argv into options. False with a message in error when an option is
// unknown, lacks its value or has a value out of range.
bool ParseProbeOptions(int argc, char** argv, ProbeOptions& options, std::string& error);

// The usage text, one line per option, generated from the table.
std::string ProbeUsage();
