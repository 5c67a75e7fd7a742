#pragma once
// One node of the bus: a pseudo-terminal whose slave a client opens through
// the link DIR/ttyRS<N>, and the queue of bytes on their way to it.

#include <cstdint>
#include <string>

#include "bytequeue.h"

struct PtyNode {
  // How far its reader may fall behind, unless --rx-buffer says otherwise.
  static constexpr std::size_t kQueueBytes = 256 * 1024;

  explicit PtyNode(std::size_t queueBytes = kQueueBytes) : queue(queueBytes) {}

  int number = 0;
  int master = -1;
  int heldSlave = -1;  // keeps the pty alive while no client has it open
  std::string link;
  std::string device;
  ByteQueue queue;
  std::uint64_t written = 0;
  std::uint64_t delivered = 0;
  std::uint64_t overrun = 0;
};

// Makes node's pty (raw, echo off) and its link in dir; false with error set.
bool OpenNode(PtyNode& node, const std::string& dir, std::string& error);
// Removes the link and closes the pty.
void CloseNode(PtyNode& node);
