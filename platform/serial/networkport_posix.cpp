/*
 * Carries serial port calls over a TCP connection, either as raw bytes or through a Telnet layer
 * that escapes data and takes commands out of the stream. Open resolves the address, connects,
 * builds the epoll descriptor and, for Telnet, negotiates before the first data may go out.
 * Incoming bytes pass through ReadSocket under readMutex_; those met while a thread waits for an
 * answer or counts the input go to kept_, which the next read empties before it turns to the
 * socket. Commands and escaped data leave under protocolMutex_, so one never lands in the middle
 * of the other.
 */
#include "platform/serial/networkport_posix.h"

#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/epoll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <ctime>
#include <limits>

#include "platform/serial/eintr_posix.h"
#include "platform/serial/portstatus.h"

using namespace telnet;

namespace {

using portstatus::DeadlineUs;
using portstatus::kNoDeadline;
using portstatus::NotOpen;
using portstatus::Status;
// The most one read of the socket takes.
constexpr std::size_t kSocketRead = 64 * 1024;
// The slice a thread that waits for an answer holds the socket for.
constexpr std::int64_t kAnswerSliceUs = 10'000;
// What the transmitter wait allows beyond the line time of the bytes.
constexpr std::int64_t kTxMarginUs = 500'000;
// The line errors the server is asked to report.
constexpr unsigned char kLineErrors = kLineOverrun | kLineParity | kLineFraming | kLineBreak;

// The monotonic clock keeps deadlines right when the system time is changed.
std::int64_t NowUs() {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  return std::int64_t(now.tv_sec) * 1'000'000 + now.tv_nsec / 1000;
}

// Rounds up to whole milliseconds: 1,500 us left gives 2 ms. Rounding down would make the last
// fraction of a millisecond a busy loop of zero waits. One wait is capped at 60 s, so a caller
// with a later deadline has to loop.
int PollMs(std::int64_t deadlineUs) {
  if (deadlineUs == kNoDeadline) return -1;
  return int(std::clamp<std::int64_t>((deadlineUs - NowUs() + 999) / 1000, 0, 60'000));
}

// Waits until fd shows events or deadlineUs passes; the events shown, 0 at
// the deadline, -1 with errno.
int WaitFor(int fd, short events, std::int64_t deadlineUs) {
  pollfd entry{fd, events, 0};
  // The time left is worked out inside the retried call, so a signal does not start the full wait
  // again.
  const int ready = RetryOnEintr([&] { return ::poll(&entry, 1, PollMs(deadlineUs)); });
  return ready <= 0 ? ready : entry.revents;
}

SerialError ErrorOf(int error) {
  switch (error) {
    case ECONNREFUSED:
    case EHOSTUNREACH:
    case ENETUNREACH:
      return SerialError::NoDevice;
    case EACCES:
    case EPERM:
      return SerialError::Denied;
    case ECONNRESET:
    case EPIPE:
    case ENOTCONN:
      return SerialError::Disconnected;
    case ETIMEDOUT:
      return SerialError::TimedOut;
    default:
      return SerialError::Io;
  }
}

unsigned char ParityCode(Parity parity) {
  return parity == Parity::None ? kParityNone : parity == Parity::Odd ? kParityOdd : kParityEven;
}

// The code comes from the server's answer, so one outside the three known values is shown as its
// number.
std::string ParityName(std::uint32_t code) {
  switch (code) {
    case kParityNone:
      return "no parity";
    case kParityOdd:
      return "odd parity";
    case kParityEven:
      return "even parity";
    default:
      return "parity " + std::to_string(code);
  }
}

// The data bytes of an escaped prefix of sent bytes.
std::size_t DataBytesIn(std::string_view escaped) {
  // An escaped IAC takes two bytes but counts once: 41 FF FF 42 gives 3.
  std::size_t count = 0;
  for (std::size_t i = 0; i < escaped.size(); ++i, ++count)
    if (static_cast<unsigned char>(escaped[i]) == kIac) ++i;
  return count;
}

}  // namespace

NetworkSerialPort::~NetworkSerialPort() {
  Close();
}

SerialStatus NetworkSerialPort::Failure(const std::string& what, int error) const {
  return {ErrorOf(error), error, what + ' ' + address_ + ": " + std::strerror(error)};
}

SerialStatus NetworkSerialPort::Ended(const std::string& what) const {
  return Status(SerialError::Disconnected,
                what + ' ' + address_ + ": the server closed the connection");
}

// One deadline is fixed before connecting and handed to Negotiate too, so both share the 3 s. If
// Connect fails there is nothing to close, as socket_ is still -1.
SerialStatus NetworkSerialPort::Open(const std::string& address) {
  Close();
  address_ = address;
  std::string error;
  const std::optional<NetworkAddress> parsed = ParseNetworkAddress(address, error);
  if (!parsed) return Status(SerialError::NoDevice, "open " + error);
  protocol_ = parsed->protocol;
  const std::int64_t deadline = NowUs() + std::int64_t(kConnectTimeoutMs) * 1000;
  if (SerialStatus status = Connect(*parsed, deadline); !status) return status;
  // Waiting on epoll_ covers both sources: bytes still in the socket, and bytes another thread has
  // already moved to kept_, which wake_ announces.
  epoll_ = epoll_create1(EPOLL_CLOEXEC);
  wake_ = eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
  epoll_event in{};
  in.events = EPOLLIN | EPOLLRDHUP;
  bool watched = epoll_ >= 0 && wake_ >= 0;
  watched = watched && epoll_ctl(epoll_, EPOLL_CTL_ADD, socket_, &in) == 0;
  watched = watched && epoll_ctl(epoll_, EPOLL_CTL_ADD, wake_, &in) == 0;
  if (!watched) {
    // The status is built before Close, whose own calls could overwrite errno.
    const SerialStatus status = Failure("watch", errno);
    Close();
    return status;
  }
  if (!Telnet()) return {};
  if (SerialStatus status = Negotiate(deadline); !status) {
    Close();
    return status;
  }
  return {};
}

// Tries each address the name resolves to, in order, until one connects. When none does, the
// status is that of the last attempt.
SerialStatus NetworkSerialPort::Connect(const NetworkAddress& address, std::int64_t deadlineUs) {
  addrinfo hints{};
  hints.ai_family = AF_UNSPEC;
  hints.ai_socktype = SOCK_STREAM;
  hints.ai_flags = AI_ADDRCONFIG | AI_NUMERICSERV;
  addrinfo* found = nullptr;
  if (const int error = getaddrinfo(address.host.c_str(), address.port.c_str(), &hints, &found);
      error != 0) {
    const bool unknown = error == EAI_NONAME || error == EAI_NODATA || error == EAI_FAIL;
    return Status(unknown ? SerialError::NoDevice : SerialError::Io,
                  "open " + address_ + ": " +
                      (unknown ? "unknown host " + address.host : gai_strerror(error)));
  }
  SerialStatus status = Status(SerialError::NoDevice, "open " + address_ + ": no address");
  for (addrinfo* a = found; a != nullptr; a = a->ai_next) {
    // Non-blocking from the start: connect then returns at once and WaitFor can hold it to the
    // deadline. ReadSocket and SendAll also rely on it, taking EAGAIN for "nothing now".
    const int fd =
        ::socket(a->ai_family, a->ai_socktype | SOCK_NONBLOCK | SOCK_CLOEXEC, a->ai_protocol);
    if (fd < 0) {
      status = Failure("open", errno);
      continue;
    }
    int error =
        RetryOnEintr([&] { return ::connect(fd, a->ai_addr, a->ai_addrlen); }) == 0 ? 0 : errno;
    if (error == EINPROGRESS) {
      // POLLOUT shows that the attempt is over, not that it succeeded. SO_ERROR then gives the
      // outcome, 0 for connected.
      const int events = WaitFor(fd, POLLOUT, deadlineUs);
      socklen_t length = sizeof error;
      if (events == 0)
        error = ETIMEDOUT;
      else if (events < 0 || getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &length) != 0)
        error = errno;
    }
    if (error == 0) {
      // Every write goes out at once: a send is a frame on the bus.
      const int on = 1;
      setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
      // Keep-alive probes let an idle connection notice in time that the other computer is gone.
      setsockopt(fd, SOL_SOCKET, SO_KEEPALIVE, &on, sizeof on);
      socket_ = fd;
      break;
    }
    ::close(fd);
    status = error == ETIMEDOUT ? Status(SerialError::TimedOut,
                                         "open " + address_ + ": no answer within " +
                                             std::to_string(kConnectTimeoutMs / 1000) + " s")
                                : Failure("open", error);
    // The deadline is shared by all addresses, so none is left for the next one.
    if (error == ETIMEDOUT) break;
  }
  freeaddrinfo(found);
  return socket_ >= 0 ? SerialStatus{} : status;
}

// Starts a fresh protocol state, sends the opening requests and reads until the negotiation is
// settled. The first lock ends before AwaitAnswer, which takes protocolMutex_ itself and would
// deadlock if it were still held.
SerialStatus NetworkSerialPort::Negotiate(std::int64_t deadlineUs) {
  {
    const std::lock_guard lock(protocolMutex_);
    telnet_ = TelnetComPort();
    telnet_.Start(true);
    if (SerialStatus status = SendOutgoing(); !status) return status;
  }
  const std::lock_guard read(readMutex_);
  const bool done = AwaitAnswer([this] { return telnet_.NegotiationDone(); }, deadlineUs);
  if (ended_) return Ended("negotiate with");
  // A server that never answers gets no data either: the first write would
  // go out before the session is set. Raw from here on.
  const std::lock_guard lock(protocolMutex_);
  if (!done && !telnet_.NegotiationDone())
    return Status(SerialError::TimedOut,
                  "open " + address_ +
                      ": the server did not finish the Telnet negotiation (a raw port is tcp://)");
  // With the option refused the connection stays usable. Telnet() still holds, so data is still
  // escaped, but line settings are only stored and modem lines are unsupported.
  comPort_ = telnet_.ComPort() == TelnetComPort::Answer::Accepted;
  if (!comPort_) return {};
  telnet_.SetLineStateMask(kLineErrors);
  return SendOutgoing();
}

// Resets what belongs to one connection, so a later Open starts without old data, an old end or an
// old verdict on SET-CONTROL. settings_ and timeouts_ are kept. The descriptors go back to -1,
// which makes a second Close harmless.
void NetworkSerialPort::Close() {
  if (socket_ >= 0) ::close(socket_);
  if (epoll_ >= 0) ::close(epoll_);
  if (wake_ >= 0) ::close(wake_);
  socket_ = epoll_ = wake_ = -1;
  kept_.clear();
  ended_ = false;
  comPort_ = false;
  controlAnswered_ = 0;
  lineFreeUs_ = 0;
  unwaitedBytes_ = 0;
}

// Needs readMutex_, which guards buffer_. room must be above 0: recv with no room returns 0, which
// is taken here for the server closing. The result counts socket bytes, so with Telnet it can be
// positive while data has not grown, when only commands came in.
ssize_t NetworkSerialPort::ReadSocket(std::size_t room, std::string& data, SerialStatus& status) {
  room = std::min(room, kSocketRead);
  const bool telnet = Telnet();
  const std::size_t before = data.size();
  char* into = nullptr;
  // Telnet bytes go through buffer_ because commands must be taken out before the rest is data.
  // Raw bytes are received straight into the end of data.
  if (telnet) {
    buffer_.resize(room);
    into = buffer_.data();
  } else {
    data.resize(before + room);
    into = data.data() + before;
  }
  const ssize_t n = RetryOnEintr([&] { return ::recv(socket_, into, room, 0); });
  // Cuts the string back to what arrived; after a failure that is its old length.
  if (!telnet) data.resize(before + std::size_t(std::max<ssize_t>(n, 0)));
  // Nothing waiting becomes 0, while recv's own 0, the orderly end of the connection, becomes -1
  // below with ended_ set.
  if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return 0;
  if (n <= 0) {
    ended_ = n == 0;
    status = n == 0 ? Ended("read") : Failure("read", errno);
    return -1;
  }
  if (telnet) {
    const std::lock_guard lock(protocolMutex_);
    telnet_.Receive(std::string_view(buffer_.data(), std::size_t(n)), data);
    // Parsing may have queued replies to the server; they go out now, under the same lock.
    if (telnet_.HasOutgoing()) SendOutgoing();
  }
  return n;
}

// Reading the eventfd sets its counter back to zero. Without that epoll_ would stay readable and
// its waiters would spin. With nothing announced the read fails at once, as wake_ is non-blocking.
void NetworkSerialPort::TakeKept(std::string& bytes) {
  std::uint64_t count = 0;
  [[maybe_unused]] const ssize_t n = ::read(wake_, &count, sizeof count);
  bytes.swap(kept_);
  kept_.clear();
}

// Besides readMutex_ being held, protocolMutex_ must not be: each check of ready() takes it, and
// so does ReadSocket when it parses. False means the deadline passed or the connection failed or
// ended.
bool NetworkSerialPort::AwaitAnswer(const std::function<bool()>& ready, std::int64_t deadlineUs) {
  const auto holds = [&] {
    const std::lock_guard lock(protocolMutex_);
    return ready();
  };
  while (!holds()) {
    if (ended_) return false;
    const std::int64_t now = NowUs();
    if (now >= deadlineUs) return false;
    // Wakes at least every 10 ms to check the condition and the deadline again.
    const int events = WaitFor(socket_, POLLIN, std::min(deadlineUs, now + kAnswerSliceUs));
    if (events <= 0) continue;
    SerialStatus status;
    const std::size_t before = kept_.size();
    const bool ok = ReadSocket(kSocketRead, kept_, status) >= 0;
    // The receive thread learns of the data (or the end) it did not read itself.
    if (kept_.size() > before || !ok) {
      const std::uint64_t one = 1;
      [[maybe_unused]] const ssize_t n = ::write(wake_, &one, sizeof one);
    }
    if (!ok) return false;
  }
  return true;
}

// The time limit is a new 3 s from now, whatever deadline the caller works to.
SerialStatus NetworkSerialPort::SendOutgoing() {
  const std::string out = telnet_.TakeOutgoing();
  std::size_t sent = 0;
  return SendAll(out, NowUs() + std::int64_t(kConnectTimeoutMs) * 1000, sent);
}

// sent grows with each partial send, so it is right on failure too. The deadline is checked only
// after a send found no room, so even a deadline already past allows one attempt.
SerialStatus NetworkSerialPort::SendAll(std::string_view bytes, std::int64_t deadlineUs,
                                        std::size_t& sent) {
  sent = 0;
  while (sent < bytes.size()) {
    // MSG_NOSIGNAL turns a write to a closed connection into EPIPE, which ErrorOf reports as
    // Disconnected, in place of a SIGPIPE that would by default end the process.
    const ssize_t n = RetryOnEintr(
        [&] { return ::send(socket_, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL); });
    if (n > 0) {
      sent += std::size_t(n);
      continue;
    }
    if (errno != EAGAIN && errno != EWOULDBLOCK) return Failure("write", errno);
    if (NowUs() >= deadlineUs) {
      SerialStatus status = Status(SerialError::TimedOut, "write " + address_ + ": timed out");
      status.osCode = EAGAIN;
      return status;
    }
    const int events = WaitFor(socket_, POLLOUT, deadlineUs);
    if (events < 0) return Failure("wait to write", errno);
  }
  return {};
}

SerialStatus NetworkSerialPort::GetLineSettings(LineSettings& settings) {
  if (!IsOpen()) return NotOpen("read the line settings");
  settings = settings_;
  return {};
}

// The settings are stored before anything is sent, so a raw port keeps them as well, and Write
// reckons its line time from their baud rate. With COM Port Control, four requests go out together
// and each must be answered.
SerialStatus NetworkSerialPort::SetLineSettings(const LineSettings& settings) {
  if (!IsOpen()) return NotOpen("set the line settings");
  settings_ = settings;
  if (!comPort_) return {};
  using enum ComPortCommand;
  constexpr ComPortCommand kAsked[] = {SetBaudRate, SetDataSize, SetParity, SetStopSize};
  std::uint32_t before[4] = {};
  {
    // The counts are taken under the same lock that sends the requests, so an answer parsed by
    // another thread right afterwards still counts as new. Values alone would not do, since a
    // server may answer with the value it gave before.
    const std::lock_guard lock(protocolMutex_);
    for (int i = 0; i < 4; ++i)
      before[i] = telnet_.AnswerCount(kAsked[i]);
    telnet_.SetBaudRate(settings.baud);
    telnet_.SetDataSize(static_cast<unsigned char>(settings.dataBits));
    telnet_.SetParity(ParityCode(settings.parity));
    telnet_.SetStopSize(settings.stopBits == StopBits::One ? kOneStopBit : kTwoStopBits);
    if (SerialStatus status = SendOutgoing(); !status) return status;
  }
  // Reads telnet_, so it runs under protocolMutex_: AwaitAnswer takes the lock for it, and the
  // call further down has its own.
  const auto answered = [&] {
    for (int i = 0; i < 4; ++i)
      if (telnet_.AnswerCount(kAsked[i]) == before[i]) return false;
    return true;
  };
  {
    const std::lock_guard read(readMutex_);
    AwaitAnswer(answered, NowUs() + std::int64_t(kSettingsAnswerMs) * 1000);
  }
  if (ended_) return Ended("set the line settings of");
  const std::lock_guard lock(protocolMutex_);
  if (!answered())
    return Status(SerialError::Settings,
                  "set the line settings of " + address_ + ": the server did not confirm them");
  std::string differs;
  const std::uint32_t baud = telnet_.AnswerValue(SetBaudRate);
  if (baud != settings.baud)
    differs += ", baud rate " + std::to_string(baud) + " for " + std::to_string(settings.baud);
  if (const std::uint32_t bits = telnet_.AnswerValue(SetDataSize);
      bits != std::uint32_t(settings.dataBits))
    differs += ", " + std::to_string(bits) + " data bits";
  if (const std::uint32_t parity = telnet_.AnswerValue(SetParity);
      parity != ParityCode(settings.parity))
    differs += ", " + ParityName(parity);
  // The server's rate replaces the one asked for, so later line time estimates follow the real
  // speed.
  settings_.baud = baud;
  if (differs.empty()) return {};
  // Each difference starts with a comma and a space, and substr(1) drops the first comma: 250000
  // asked and 230400 answered reads "the server set baud rate 230400 for 250000".
  return Status(SerialError::Settings,
                "set the line settings of " + address_ + ": the server set" + differs.substr(1));
}

SerialStatus NetworkSerialPort::SetTimeouts(const SerialTimeouts& timeouts) {
  if (!IsOpen()) return NotOpen("set the time-outs");
  timeouts_ = timeouts;
  return {};
}

// Counts by reading: what lies in the socket may include Telnet commands, so only parsed data in
// kept_ can be counted. One read takes at most 64 KiB, and more may still wait in the socket.
SerialStatus NetworkSerialPort::BytesWaiting(std::size_t& count) {
  count = 0;
  if (!IsOpen()) return NotOpen("count the input");
  const std::lock_guard read(readMutex_);
  SerialStatus status;
  const std::size_t before = kept_.size();
  if (!ended_) ReadSocket(kSocketRead, kept_, status);
  if (kept_.size() > before) {
    // These bytes have left the socket, so the eventfd must now tell waiters on epoll_ about them.
    const std::uint64_t one = 1;
    [[maybe_unused]] const ssize_t n = ::write(wake_, &one, sizeof one);
  }
  count = kept_.size();
  // A failure is held back while there is data to fetch.
  return count > 0 ? SerialStatus{} : status;
}

SerialStatus NetworkSerialPort::ReadWaiting(std::size_t max, std::string& bytes) {
  bytes.clear();
  if (!IsOpen()) return NotOpen("read");
  const std::lock_guard read(readMutex_);
  // Kept bytes arrived before those in the socket, so they come first. They are handed over even
  // when the connection has ended, so a failed status can come with data.
  TakeKept(bytes);
  if (ended_) return Ended("read");
  SerialStatus status;
  // A read that leaves room over emptied the socket.
  while (bytes.size() < max) {
    const std::size_t room = std::min(max - bytes.size(), kSocketRead);
    // The signed comparison lets -1 end the loop as well as a short read. It compares socket
    // bytes: if 100 were asked for and 3 of them were commands, 97 are data and the loop goes on
    // with room for 3.
    if (ReadSocket(room, bytes, status) < ssize_t(room)) break;
  }
  return status;
}

// Collects passes of ReadWaiting until count bytes are there or a time-out ends it. The total
// deadline is fixed at the start, while the interval deadline moves with the last bytes received.
// Running out of time is a success with whatever has come.
SerialStatus NetworkSerialPort::Read(std::size_t count, std::string& bytes) {
  bytes.clear();
  if (!IsOpen()) return NotOpen("read");
  const SerialTimeouts t = timeouts_;
  const bool atOnce = t.readInterval == SerialTimeouts::kReadReturnAtOnce &&
                      t.readTotalPerByte == 0 && t.readTotalConstant == 0;
  const std::int64_t total = DeadlineUs(NowUs(), t.readTotalPerByte, t.readTotalConstant, count);
  std::int64_t lastByteUs = 0;
  for (;;) {
    std::string more;
    const SerialStatus status = ReadWaiting(count - bytes.size(), more);
    if (!more.empty()) lastByteUs = NowUs();
    bytes += more;
    if (!status || bytes.size() >= count || atOnce) return status;
    std::int64_t deadline = total;
    // The gap between bytes counts only once a first byte is there. With an interval of 20 ms and
    // the last byte at 5,000,000 us, the wait ends at 5,020,000 us, or at the total deadline if
    // that is earlier.
    if (!bytes.empty() && t.readInterval != 0)
      deadline = std::min(deadline, lastByteUs + std::int64_t(t.readInterval) * 1000);
    if (NowUs() >= deadline) return {};
    // Waits on epoll_ rather than the socket, so bytes another thread puts into kept_ end the wait
    // too.
    WaitFor(epoll_, POLLIN, deadline);
  }
}

SerialStatus NetworkSerialPort::Write(std::string_view bytes, std::size_t& written) {
  written = 0;
  if (!IsOpen()) return NotOpen("write");
  const std::int64_t start = NowUs();
  const std::int64_t deadline =
      DeadlineUs(start, timeouts_.writeTotalPerByte, timeouts_.writeTotalConstant, bytes.size());
  SerialStatus status;
  if (Telnet()) {
    std::string escaped;
    TelnetComPort::EscapeData(bytes, escaped);
    const std::lock_guard lock(protocolMutex_);
    std::size_t sent = 0;
    status = SendAll(escaped, deadline, sent);
    // The caller counts its own bytes, so the escaped count is turned back into data bytes.
    written = DataBytesIn(std::string_view(escaped).substr(0, sent));
  } else {
    status = SendAll(bytes, deadline, written);
  }
  // Ten bits a character, rounded up: 87 us at 115200 baud. The max keeps a rate of 0 from
  // dividing by zero.
  const std::int64_t charUs = (10'000'000 + settings_.baud - 1) / std::max(settings_.baud, 1u);
  // Bytes queue behind those still on the line. At 87 us each, 100 bytes take 8,700 us; another
  // 100 written 5,000 us later are done 17,400 us after the first write began, not 13,700.
  lineFreeUs_ = std::max(lineFreeUs_, start) + charUs * std::int64_t(written);
  unwaitedBytes_ += std::int64_t(written);
  return status;
}

// Forgets the line time estimate, so WaitTransmitterEmpty returns at once afterwards, then drops
// the kept data and empties the socket. The reads still go through the Telnet parser, so commands
// among the dropped data take effect.
SerialStatus NetworkSerialPort::Purge() {
  if (!IsOpen()) return NotOpen("purge");
  unwaitedBytes_ = 0;
  lineFreeUs_ = 0;
  const std::lock_guard read(readMutex_);
  std::string dropped;
  TakeKept(dropped);
  SerialStatus status;
  while (!ended_ && ReadSocket(kSocketRead, dropped, status) > 0)
    dropped.clear();
  if (!comPort_) return {};
  const std::lock_guard lock(protocolMutex_);
  telnet_.PurgeData(kPurgeBoth);
  return SendOutgoing();
}

SerialStatus NetworkSerialPort::PurgeOutput() {
  if (!IsOpen()) return NotOpen("purge");
  return {};
}

// comPort_ is also false for a Telnet server that refused the option, so that case is unsupported
// too.
SerialStatus NetworkSerialPort::SetModemLine(ModemLine line, bool high) {
  if (!IsOpen()) return NotOpen("set a modem line");
  const std::string name = line == ModemLine::Dtr ? "DTR" : "RTS";
  if (!comPort_)
    return Status(SerialError::Unsupported,
                  "set " + name + " on " + address_ + ": a raw network port has no modem lines");
  const unsigned char value =
      line == ModemLine::Dtr ? (high ? kDtrOn : kDtrOff) : (high ? kRtsOn : kRtsOff);
  std::uint32_t before = 0;
  {
    const std::lock_guard lock(protocolMutex_);
    before = telnet_.AnswerCount(ComPortCommand::SetControl);
    telnet_.SetControl(value);
    if (SerialStatus status = SendOutgoing(); !status) return status;
  }
  // Waits only while it is not known whether the server answers; the verdict then holds until
  // Close.
  if (controlAnswered_ == 0) {
    const std::lock_guard read(readMutex_);
    const bool answered =
        AwaitAnswer([&] { return telnet_.AnswerCount(ComPortCommand::SetControl) != before; },
                    NowUs() + std::int64_t(kControlAnswerMs) * 1000);
    controlAnswered_ = answered ? 1 : -1;
  }
  if (controlAnswered_ < 0)
    return Status(SerialError::Unsupported,
                  "set " + name + " on " + address_ + ": the server does not apply DTR/RTS");
  return {};
}

// Sleeps until lineFreeUs_, or less if the write time-outs end sooner.
SerialStatus NetworkSerialPort::WaitTransmitterEmpty() {
  if (!IsOpen()) return NotOpen("wait for the transmitter");
  if (unwaitedBytes_ == 0) return {};
  const std::int64_t now = NowUs();
  std::int64_t deadline = DeadlineUs(now, timeouts_.writeTotalPerByte, timeouts_.writeTotalConstant,
                                     std::size_t(unwaitedBytes_));
  deadline = std::min(deadline, now + 2 * (lineFreeUs_ - now) + kTxMarginUs);
  // Cleared before the wait, so a second call with nothing written in between returns at once.
  unwaitedBytes_ = 0;
  const std::int64_t until = std::min(lineFreeUs_, deadline);
  // poll ignores a negative descriptor, which makes this a plain sleep.
  if (until > now) WaitFor(-1, 0, until);
  return {};
}

PortAbilities NetworkSerialPort::Abilities() const {
  PortAbilities abilities;
  abilities.remote = true;
  abilities.lineSettings = comPort_;
  // Modem lines count as available until a SET-CONTROL has gone unanswered, so this can change
  // after the first SetModemLine.
  abilities.modemLines = comPort_ && controlAnswered_ >= 0;
  abilities.purge = comPort_;
  abilities.tellsHangUp = true;
  return abilities;
}

// The lock is needed because a reading thread updates telnet_ as it parses.
LineErrorCounts NetworkSerialPort::LineErrors() const {
  const std::lock_guard lock(protocolMutex_);
  return telnet_.LineStates();
}
