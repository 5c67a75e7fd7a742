#pragma once
// A terminal window as a device on the line. While its slave is on
// (Enabled=1 in "<window name>-Slave") or it has answer rules
// ("<window name>-Answers"), each frame it receives from others is answered
// through the link's Send, so the transmit sequence and its options apply:
// when the line has been quiet for 3.5 characters after the frame's last
// byte, then after the plan's delays. The link's receive thread tells that
// silence (LineQuiet) at once; a frame that looks whole (a rule matches, or
// it ends with its CRC) ends then, any other when the next read comes or a
// repaint period after the silence began. The echo of the link's own last
// send is not answered: a frame of its bytes that starts while they are on
// the line or within a frame gap after (OwnEcho), once; the same bytes later
// are a request like any other. Off, it does nothing.

#include <QObject>
#include <QTimer>
#include <chrono>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "device/deviceresponder.h"
#include "received/ownecho.h"

class TCom485;

class DeviceControl : public QObject {
  Q_OBJECT
 public:
  DeviceControl(const std::string& windowName, TCom485& link, QObject* parent);

  // Reads the settings, the table file and the rules; gives the problems found.
  std::vector<std::string> Load(const std::string& iniPath);
  bool Active() const { return responder_.IsActive(); }
  // A read of the link's bytes, and when it was read.
  void TakeRead(std::string_view bytes, std::chrono::steady_clock::time_point arrival);
  // The line has been quiet for 3.5 characters since the last read taken.
  void LineQuiet();
  // For the status line: "slave 17, 18; fault crc, 2 replies left"; empty while off.
  std::string StatusText() const;
  DeviceResponder& Responder() { return responder_; }
  // How many replies it has sent whole.
  std::uint64_t Replies() const { return replies_; }
  // After a reply went out.
  std::function<void()> OnReplied;

 private:
  void FrameEnded();
  // Has the link tell LineQuiet while answering, after 3.5 characters at its rate.
  // The quiet time that ends a request: the line's, or a network port's.
  std::chrono::microseconds FrameGap() const;
  void WatchQuiet();
  void SendNextPiece();
  // The link sent: a piece of a reply, or anything else the window sent.
  void OwnSendEnded();
  // Sends a later piece of a reply at `at`: a timer wakes the window shortly
  // before, and the last stretch, finer than a timer's milliseconds, is slept.
  void SendNextPieceAt(std::chrono::steady_clock::time_point at);

  std::string windowName_;
  TCom485& link_;
  DeviceResponder responder_;
  std::string frame_;  // the frame being received
  std::chrono::steady_clock::time_point frameStart_{};
  std::chrono::steady_clock::time_point lastArrival_{};
  OwnEcho ownEcho_;  // of what the link sent last
  ReplyPlan plan_;
  size_t nextPiece_ = 0;
  std::uint64_t planNumber_ = 0;  // which plan plan_ holds
  bool sendingLaterPiece_ = false;
  std::chrono::steady_clock::time_point nextPieceAt_{};
  std::uint64_t replies_ = 0;
  QTimer frameEnd_;
  QTimer piece_;
};
