#pragma once
// The bytes a window holds, written after the fact as pcapng: framed,
// stamped and marked as a capture's .pcapng (a packet per frame, one longer
// than CaptureWriter::kLogLineBytes in further packets marked "continued"),
// with the window's own decoding. Runs on any thread: everything it reads is
// its own copy.

#include <string>
#include <vector>

#include "capture/pcapng.h"
#include "modbus/rtumonitor.h"
#include "received/receivedbytes.h"

struct HistoryForPcapng {
  ReceivedBytes bytes;  // a snapshot
  // The decoder's notes of frames bytes.Frames().First() + i, while it decodes Modbus RTU.
  std::vector<RtuNote> notes;
  bool modbus = false;
  PcapngInterface interface;
};

// The snapshot and notes of what a window holds now.
HistoryForPcapng TakeHistoryForPcapng(const ReceivedBytes& bytes, const RtuMonitor* monitor,
                                      PcapngInterface interface);
// Writes the history to path (through path.part, renamed when whole, so an
// existing file is replaced only by a whole one); gives the count of
// packets, or -1 with the reason in error.
long long WriteHistoryPcapng(const HistoryForPcapng& history, const std::string& path,
                             std::string& error);
