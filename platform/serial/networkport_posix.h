#pragma once
// A serial port on another computer, reached over TCP: Telnet with the COM
// Port Control option (rfc2217://) or raw bytes (tcp://). Behind the same
// interface as a local device; Abilities says what the network takes away.
//
// Its input handle is an epoll descriptor over the socket and an eventfd: a
// thread that waits for a server's answer reads the socket itself, keeps the
// data it met for the next read, and wakes the receive thread through it.

#include <sys/types.h>

#include <atomic>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>

#include "platform/serial/networkaddress.h"
#include "platform/serial/serialport.h"
#include "platform/serial/telnetcomport.h"

class NetworkSerialPort final : public SerialPort {
 public:
  // How long connecting, and then negotiating, may take.
  static constexpr int kConnectTimeoutMs = 3000;
  // How long the first SET-CONTROL waits for the server's answer.
  static constexpr int kControlAnswerMs = 300;
  // How long line settings wait for the server's answers.
  static constexpr int kSettingsAnswerMs = 1000;

  NetworkSerialPort() = default;
  ~NetworkSerialPort() override;
  NetworkSerialPort(const NetworkSerialPort&) = delete;
  NetworkSerialPort& operator=(const NetworkSerialPort&) = delete;

  // Connects to address (rfc2217://HOST:PORT or tcp://HOST:PORT); for RFC
  // 2217 also negotiates. A server that refuses COM-PORT-OPTION gives a raw port.
  SerialStatus Open(const std::string& address) override;
  void Close() override;
  bool IsOpen() const override { return socket_ >= 0; }
  std::intptr_t InputHandle() const override { return socket_ >= 0 ? epoll_ : kNoInputHandle; }
  // The settings last asked for (as the server answered them).
  SerialStatus GetLineSettings(LineSettings& settings) override;
  // Sends the settings and checks the server's answers; applies nothing
  // (and succeeds) on a raw port.
  SerialStatus SetLineSettings(const LineSettings& settings) override;
  SerialTimeouts GetTimeouts() const override { return timeouts_; }
  SerialStatus SetTimeouts(const SerialTimeouts& timeouts) override;
  SerialStatus BytesWaiting(std::size_t& count) override;
  SerialStatus Read(std::size_t count, std::string& bytes) override;
  SerialStatus Write(std::string_view bytes, std::size_t& written) override;
  // PURGE-DATA for both of the server's buffers; what waits here is dropped.
  SerialStatus Purge() override;
  // Nothing: what was written may still be on its way to the server, and a
  // purge command before every send would cost a packet each.
  SerialStatus PurgeOutput() override;
  SerialStatus ReadWaiting(std::size_t max, std::string& bytes) override;
  // SET-CONTROL; the first waits briefly for the server's answer. A server
  // that does not answer (one in front of a port without modem lines) is
  // said not to apply DTR and RTS: Unsupported, and later ones are sent
  // without waiting.
  SerialStatus SetModemLine(ModemLine line, bool high) override;
  // Waits the line time the bytes written take at the set rate, from when
  // they were written: an estimate, the server's line is not seen from here.
  SerialStatus WaitTransmitterEmpty() override;
  PortAbilities Abilities() const override;

  LineErrorCounts LineErrors() const override;

 private:
  SerialStatus Connect(const NetworkAddress& address, std::int64_t deadlineUs);
  SerialStatus Negotiate(std::int64_t deadlineUs);
  // One read of up to room bytes from the socket, its data appended to data:
  // the count read from the socket (0 when nothing waits), or -1 when the
  // connection failed or ended (status says which).
  ssize_t ReadSocket(std::size_t room, std::string& data, SerialStatus& status);
  // Reads the socket until ready() holds or deadlineUs passes; the data met
  // waits for the next read. Under readMutex_.
  bool AwaitAnswer(const std::function<bool()>& ready, std::int64_t deadlineUs);
  // Sends what the protocol has to say. Under protocolMutex_.
  SerialStatus SendOutgoing();
  // Sends all of bytes before deadlineUs; sent is the count sent.
  SerialStatus SendAll(std::string_view bytes, std::int64_t deadlineUs, std::size_t& sent);
  // Takes the data kept by a waiting thread. Under readMutex_.
  void TakeKept(std::string& bytes);
  SerialStatus Failure(const std::string& what, int error) const;
  SerialStatus Ended(const std::string& what) const;
  bool Telnet() const { return protocol_ == NetworkAddress::Protocol::Rfc2217; }

  int socket_ = -1;
  int epoll_ = -1;
  int wake_ = -1;  // eventfd: kept data waits
  std::string address_;
  NetworkAddress::Protocol protocol_ = NetworkAddress::Protocol::RawTcp;
  SerialTimeouts timeouts_;
  LineSettings settings_;

  // Order: readMutex_ before protocolMutex_.
  std::mutex readMutex_;
  std::string kept_;                // data read by a thread that waited for an answer
  std::atomic<bool> ended_{false};  // the server closed the connection
  std::string buffer_;              // what one read of the socket gave
  mutable std::mutex protocolMutex_;
  TelnetComPort telnet_;              // under protocolMutex_
  std::atomic<bool> comPort_{false};  // the server took COM-PORT-OPTION
  std::atomic<int> controlAnswered_{
      0};                        // 1 the server answers SET-CONTROL, -1 it does not, 0 not known
  std::int64_t lineFreeUs_ = 0;  // when the bytes written will have left the server's line
  std::int64_t unwaitedBytes_ = 0;
};
