#pragma once
// The hint a running rs485bus leaves so that port lists can show its nodes:
// one file per bus, named by its process id, in a folder of the user's own
// (BusHintFolder), holding a line "node N LINK DEVICE" per plugged node. The
// link's folder may hold blanks; the device holds none.

#include <string>
#include <vector>

struct BusNodeHint {
  int node = 0;
  std::string link;    // DIR/ttyRS<N>
  std::string device;  // /dev/pts/M
};

// /tmp/rs485bus-<uid>.
std::string BusHintFolder();
// Whether folder is safe to trust: a real folder (no link) owned by this user
// that nobody else may write to.
bool IsOwnPrivateFolder(const std::string& folder);
// Makes the folder (mode 0700) when it is missing; false unless it is then private.
bool MakeBusHintFolder();
// Writes this process's hint with nodes (creating the folder, mode 0700);
// false when the folder is missing and cannot be made, or is not private.
bool WriteBusHint(const std::vector<BusNodeHint>& nodes);
// Removes this process's hint.
void RemoveBusHint();
// The nodes of every bus that still runs, whose links exist.
std::vector<BusNodeHint> ReadBusHints();
