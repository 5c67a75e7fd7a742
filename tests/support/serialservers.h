#pragma once
// Network serial servers nobody here wrote, for tests of network ports:
// Debian's ser2net (an RFC 2217 accepter and a raw accepter, each in front of
// a device) and sredird (one connection on its standard input and output,
// behind socat's accepter), each on a free port of 127.0.0.1.

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

extern char** environ;

// A TCP port of 127.0.0.1 that nothing listens on now.
inline int FreeTcpPort() {
  const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof address;
  int port = 0;
  if (bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
      getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) == 0)
    port = ntohs(address.sin_port);
  close(fd);
  return port;
}

// Whether something accepts connections on port of 127.0.0.1.
inline bool Accepts(int port) {
  const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  address.sin_port = htons(std::uint16_t(port));
  const bool ok = connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
  close(fd);
  return ok;
}

// A socket listening on a free port of 127.0.0.1 with a queue of backlog
// connections; port gets its number.
inline int ListenOnLoopback(int backlog, int& port) {
  const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof address;
  bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
  getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
  listen(fd, backlog);
  port = ntohs(address.sin_port);
  return fd;
}

// A listener whose queue is full and never taken from: a further
// connection to it waits until the connecting side gives up.
class FullListener {
 public:
  FullListener() {
    listener_ = ListenOnLoopback(0, port_);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(std::uint16_t(port_));
    for (int& fd : waiting_) {
      fd = socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
      connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  ~FullListener() {
    for (int fd : waiting_)
      close(fd);
    close(listener_);
  }
  FullListener(const FullListener&) = delete;
  FullListener& operator=(const FullListener&) = delete;
  int port() const { return port_; }

 private:
  int listener_ = -1;
  int port_ = 0;
  int waiting_[3] = {-1, -1, -1};
};

// A server program run as a child, its output in a log file; stopped with
// SIGTERM (or killed) when the test ends.
class ServerProcess {
 public:
  ServerProcess() = default;
  ~ServerProcess() { Stop(); }
  ServerProcess(const ServerProcess&) = delete;
  ServerProcess& operator=(const ServerProcess&) = delete;

  // Starts program with args; true once port accepts (at most 10 s). A
  // probing connection is what ser2net and socat see first: both take it
  // and go on.
  bool Start(const std::vector<std::string>& args, int port, const std::string& log) {
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, log.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
    posix_spawn_file_actions_adddup2(&actions, 1, 2);
    std::vector<char*> argv;
    for (const std::string& arg : args)
      argv.push_back(const_cast<char*>(arg.c_str()));
    argv.push_back(nullptr);
    // A group of its own: stopping it ends the children it started too.
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETPGROUP);
    posix_spawnattr_setpgroup(&attributes, 0);
    const int failed = posix_spawnp(&pid_, argv[0], &actions, &attributes, argv.data(), environ);
    posix_spawnattr_destroy(&attributes);
    posix_spawn_file_actions_destroy(&actions);
    if (failed != 0) {
      pid_ = -1;
      return false;
    }
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (std::chrono::steady_clock::now() < end) {
      if (Accepts(port)) return true;
      if (waitpid(pid_, nullptr, WNOHANG) == pid_) {
        pid_ = -1;
        return false;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return false;
  }

  void Stop(int signal = SIGTERM) {
    if (pid_ <= 0) return;
    kill(-pid_, signal);
    waitpid(pid_, nullptr, 0);
    pid_ = -1;
  }
  bool Running() const { return pid_ > 0; }

 private:
  pid_t pid_ = -1;
};

// ser2net with an RFC 2217 accepter in front of rfc2217Device and a raw
// accepter in front of rawDevice.
class Ser2net {
 public:
  Ser2net(std::string dir, std::string rfc2217Device, std::string rawDevice)
      : dir_(std::move(dir)),
        rfc2217Device_(std::move(rfc2217Device)),
        rawDevice_(std::move(rawDevice)) {}

  bool Start() {
    if (rfc2217Port_ == 0) {
      rfc2217Port_ = FreeTcpPort();
      rawPort_ = FreeTcpPort();
      while (rawPort_ == rfc2217Port_)
        rawPort_ = FreeTcpPort();
    }
    const std::string config = dir_ + "/ser2net.yaml";
    std::ofstream(config) << Config(rfc2217Port_, rfc2217Device_, rawPort_, rawDevice_);
    // -n: stay in the foreground; -u: no UUCP lock files in /var/lock.
    return process_.Start({"ser2net", "-n", "-u", "-c", config, "-P", dir_ + "/ser2net.pid"},
                          rfc2217Port_, dir_ + "/ser2net.log") &&
           WaitAccepts(rawPort_);
  }
  void Stop() { process_.Stop(); }

  std::string Rfc2217Address() const {
    return "rfc2217://127.0.0.1:" + std::to_string(rfc2217Port_);
  }
  std::string RawAddress() const { return "tcp://127.0.0.1:" + std::to_string(rawPort_); }

  // The configuration the README shows, on the ports and devices given.
  static std::string Config(int rfc2217Port, const std::string& rfc2217Device, int rawPort,
                            const std::string& rawDevice) {
    return "connection: &rfc2217\n"
           "    accepter: telnet(rfc2217),tcp,127.0.0.1," +
           std::to_string(rfc2217Port) +
           "\n"
           "    connector: serialdev," +
           rfc2217Device +
           ",9600n81,local\n"
           "connection: &raw\n"
           "    accepter: tcp,127.0.0.1," +
           std::to_string(rawPort) +
           "\n"
           "    connector: serialdev," +
           rawDevice + ",9600n81,local\n";
  }

 private:
  static bool WaitAccepts(int port) {
    for (int i = 0; i < 500; ++i) {
      if (Accepts(port)) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return false;
  }

  std::string dir_;
  std::string rfc2217Device_;
  std::string rawDevice_;
  int rfc2217Port_ = 0;
  int rawPort_ = 0;
  ServerProcess process_;
};

// sredird in front of device, one connection at a time through socat's
// accepter (as inetd would run it).
class Sredird {
 public:
  Sredird(std::string dir, std::string device) : dir_(std::move(dir)), device_(std::move(device)) {}

  bool Start() {
    if (port_ == 0) port_ = FreeTcpPort();
    // socat serves each connection (the probe of Start first) with a
    // sredird of its own, each with its own lock file: one that is ending
    // must not lock out the next.
    return process_.Start(
        {"socat", "TCP-LISTEN:" + std::to_string(port_) + ",bind=127.0.0.1,reuseaddr,fork",
         "SYSTEM:exec sredird 5 " + device_ + " " + dir_ + "/LCK.$$"},
        port_, dir_ + "/sredird.log");
  }
  void Stop() { process_.Stop(); }
  std::string Address() const { return "rfc2217://127.0.0.1:" + std::to_string(port_); }

 private:
  std::string dir_;
  std::string device_;
  int port_ = 0;
  ServerProcess process_;
};
