#pragma once
// One path for a link's received bytes. Each read the link's queue gives is
// taken here, once, in order, and goes on to
// - the store (what the views show): the wire bytes, and the echo the link's
//   echo check read when Show Own Echo is on;
// - the decoding (Modbus RTU while on): the store's frames as they end, and
//   the link's own sends;
// - the device: the wire bytes, as they were read;
// - the capture: every byte to the .bin, and the .log's lines from the
//   store's frames and the same decoding the pane shows.
// Bytes that the echo check read but that differ from what was sent are no
// echo: they are wire bytes (the echo check still counts them). A window owns
// one intake, and so does each port that varvik-sniff records. No widgets.

#include <QObject>
#include <QTimer>
#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "capture/capturewriter.h"
#include "com485/receivequeue.h"
#include "intake/capturelines.h"
#include "modbus/rtufeed.h"
#include "modbus/rtumonitor.h"
#include "received/receivedbytes.h"

class Intake : public QObject {
 public:
  explicit Intake(QObject* parent = nullptr);
  ~Intake() override;

  // The store. Its frame gap is set by its owner (OnRate).
  ReceivedBytes& Bytes() { return bytes_; }
  const ReceivedBytes& Bytes() const { return bytes_; }
  // Whether the echo the echo check read goes into the store, from the next read on.
  void SetOwnEchoShown(bool shown) { echoShown_ = shown; }

  // Takes one read of the link.
  void Take(const ReceivedPiece& piece);
  // Before a read taken at `baud` goes into the store: its frame gap follows the rate.
  std::function<void(int baud)> OnRate;
  // The wire bytes of each read, and when they were read.
  std::function<void(std::string_view bytes, std::chrono::steady_clock::time_point arrival)>
      OnWireBytes;
  // The link wrote `bytes` from `begin` to `end` (RtuMonitor::TakeOwnSend).
  void TakeOwnSend(std::string_view bytes, RtuClock::time_point begin, RtuClock::time_point end);
  // Drops the store's oldest bytes past `keep` (see ReceivedBytes::DropOldest)
  // and the decoding's notes of the frames that went.
  void DropOldest(size_t keep);
  // Empties the store and begins decoding anew.
  void Clear();

  // Decoding Modbus RTU, from the frames the store holds on. Those held
  // already are decoded in slices of a few milliseconds, one per turn of the
  // event loop, so that whoever owns it goes on answering meanwhile; what
  // comes meanwhile waits its turn.
  void SetDecoding(bool on);
  bool Decoding() const { return decoding_; }
  // Whether frames held when decoding began still wait to be decoded.
  bool CatchingUp() const { return decoding_ && feed_.Behind(); }
  void SetReplyTimeout(std::chrono::milliseconds timeout) { monitor_.SetReplyTimeout(timeout); }
  void SetBaudRate(int baud) { monitor_.SetBaudRate(baud); }
  // Whether the reads' times are the line's (RtuMonitor::SetTimingExact):
  // the pane, the .log and the .pcapng say the same of every frame.
  void SetTimingExact(bool exact) { monitor_.SetTimingExact(exact); }
  const RtuMonitor& Monitor() const { return monitor_; }
  // What the decoding says of frame `frame` of the store, whose first bytes
  // are `head`, as the .log writes it; the pane shows RtuLineOf of the same note.
  std::string DecodedText(size_t frame, std::string_view head) const;
  // When the oldest read that waits for the owner to take it was made; none
  // when none waits. What is due is judged only up to that moment, the rest
  // once they were taken, so that a read taken late still joins its frame.
  std::function<std::optional<RtuClock::time_point>()> OldestWaitingRead;
  // What the decoding says changed (frames ended, a request timed out).
  std::function<void()> OnDecoded;
  // After the owner took its reads: notes of dropped frames go, what is due is judged.
  void Refresh();

  // Capturing: see CaptureWriter::Start. The .log's lines begin with the next read.
  bool StartCapture(const std::string& folder, const std::string& base, bool withLog,
                    std::string& error);
  // Writes what the .log still holds back, and ends the capture.
  void StopCapture();
  const CaptureWriter& Capture() const { return writer_; }
  CaptureWriter& Capture() { return writer_; }
  // Hands the capture's lines to `sink` (a recorder that writes them its
  // own way) instead of a capture's files, from the next read on; none: no
  // more. It must outlive the intake or be unset first. A sink that follows
  // the line live gets the newest frame's line once the line has been quiet
  // as long as the decoding waits for a frame's end, not only when the
  // next frame begins.
  void SetLineSink(CaptureLineSink* sink);
  // After the last read: the newest frame has ended, and every line still
  // held goes to the sink with what the decoding says of it.
  void EndLines();

 private:
  void ArmDeadline();
  void DeadlineReached();
  void CatchUpSlice();
  void FlushCapture(bool all = false);
  // Where the lines go: the sink, or the capture while it writes lines; none.
  CaptureLineSink* Lines();
  // When the sink's open line ends if nothing more comes; none without one.
  std::optional<RtuClock::time_point> QuietLineDue() const;

  // An own send that came while catching up: the monitor takes it after the
  // frames that had ended before it.
  struct OwnSend {
    std::string bytes;
    RtuClock::time_point begin, end;
    size_t framesEnded;  // the store's frames that had ended then
  };

  ReceivedBytes bytes_;
  bool echoShown_ = false;
  bool decoding_ = false;
  RtuMonitor monitor_;
  RtuFeed feed_{monitor_};
  QTimer deadline_;
  QTimer catchUp_;
  std::vector<OwnSend> sendsWhileBehind_;
  CaptureWriter writer_;
  CaptureLineSink* sink_ = nullptr;
  RtuClock::time_point lastStored_{};  // the newest read the store took
  CaptureLines lines_;
};
