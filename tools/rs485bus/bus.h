#pragma once
// The running bus: its nodes, the wire between them and the event loop.

#include <memory>
#include <string>
#include <vector>

#include "buslog.h"
#include "options.h"
#include "ptynode.h"
#include "wire.h"

class Bus {
 public:
  explicit Bus(const BusOptions& options);
  ~Bus();
  Bus(const Bus&) = delete;
  Bus& operator=(const Bus&) = delete;

  // Makes the nodes, their links and the log; false with error set.
  bool Open(std::string& error);
  // Moves bytes until signalFd becomes readable (SIGTERM, SIGINT); runs the
  // commands that come as lines on commandFd (until its end) and prints
  // their answers.
  void Run(int signalFd, int commandFd = -1);
  // "node N DIR/ttyRS<N> /dev/pts/M", one line a node.
  std::string Nodes() const;
  // Removes the links and closes the nodes; the counts stay.
  void Close();
  // Runs one command line; gives its answer line ("unplugged N", "plugged N
  // LINK DEVICE", or "error: ...").
  std::string Command(std::string_view line);
  // "node N written W delivered D overrun O", one line a node.
  std::string Summary() const;

 private:
  // Reads what node index wrote; revents are its poll events.
  void ReadBurst(std::size_t index, short revents, std::int64_t nowNs);
  // Hands bytes that crossed the wire to every node; a node that does not
  // hear itself gets none of those it wrote (writers: see Wire::Take).
  void Deliver(const std::string& bytes, const std::vector<std::int32_t>& writers);
  // Moves what crossed the wire by now to the nodes.
  void DeliverCrossed(std::int64_t nowNs);
  void Send(PtyNode& node, std::string_view bytes);
  void Flush(PtyNode& node);
  // Tells port lists which nodes are plugged (BusHintFolder).
  void LeaveHint();
  // The index of node number, or nodes_.size().
  std::size_t IndexOf(int number) const;
  std::string Unplug(std::size_t index);
  std::string Plug(std::size_t index);
  // Reads what waits on commandFd and runs its complete lines; false at its end.
  bool ReadCommands(int commandFd);

  BusOptions options_;
  std::vector<std::unique_ptr<PtyNode>> nodes_;
  std::vector<bool> dead_;
  Wire wire_;
  BusLog log_;
  std::vector<char> buffer_;
  std::string crossed_;
  std::vector<std::int32_t> writers_;  // of crossed_
  std::vector<bool> hearsItself_;
  std::string commandLine_;
  bool hintWarned_ = false;  // the start of a command line not yet complete
};
