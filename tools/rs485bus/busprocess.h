#pragma once
// Runs rs485bus as a child process, for tests and benchmarks: starts it,
// waits for "ready", knows each node's link, gives it commands on its standard
// input and stops it with a signal.

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <map>
#include <sstream>
#include <string>
#include <vector>

extern char** environ;

class BusProcess {
 public:
  BusProcess() = default;
  ~BusProcess() {
    if (pid_ > 0) Stop(SIGKILL);
    if (out_ >= 0) close(out_);
    if (err_ >= 0) close(err_);
    if (in_ >= 0) close(in_);
  }
  BusProcess(const BusProcess&) = delete;
  BusProcess& operator=(const BusProcess&) = delete;

  // Starts program with args and reads its output until "ready" (at most
  // timeoutMs); false when it ended or stayed silent, with what it said.
  bool Start(const std::string& program, const std::vector<std::string>& args,
             int timeoutMs = 10000) {
    if (!Spawn(program, args)) return false;
    std::string line;
    while (ReadLine(line, timeoutMs)) {
      if (line == "ready") return true;
      int node = 0;
      std::string link, device;
      if (NodeLine(line, "node", node, link, device)) {
        links_[node] = link;
        devices_[node] = device;
      }
    }
    return false;
  }

  // Writes command as a line to the bus's standard input and gives the line
  // it answers (empty when none came within timeoutMs). A "plugged" answer
  // updates the node's device.
  std::string Command(const std::string& command, int timeoutMs = 10000) {
    const std::string line = command + '\n';
    signal(SIGPIPE, SIG_IGN);  // a bus that ended fails the write instead
    if (in_ < 0 || write(in_, line.data(), line.size()) != ssize_t(line.size())) return "";
    std::string answer;
    if (!ReadLine(answer, timeoutMs)) return "";
    int node = 0;
    std::string link, device;
    if (NodeLine(answer, "plugged", node, link, device)) devices_[node] = device;
    return answer;
  }

  // Sends signal, waits for the end and keeps the rest of the output; gives
  // the exit code, or 128 + the signal that ended it.
  int Stop(int signal = SIGTERM) {
    if (pid_ <= 0) return -1;
    kill(pid_, signal);
    std::string line;
    while (ReadLine(line, 10000)) {
    }
    int status = 0;
    waitpid(pid_, &status, 0);
    pid_ = -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  }

  // Runs program with args to its end; gives the exit code and what it printed.
  int RunToEnd(const std::string& program, const std::vector<std::string>& args) {
    if (!Spawn(program, args)) return -1;
    std::string line;
    while (ReadLine(line, 10000)) {
    }
    int status = 0;
    waitpid(pid_, &status, 0);
    pid_ = -1;
    Drain(err_, errors_);
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  }

  std::string Link(int node) const { return links_.count(node) ? links_.at(node) : ""; }
  std::string Device(int node) const { return devices_.count(node) ? devices_.at(node) : ""; }
  pid_t pid() const { return pid_; }
  // Every line of standard output so far.
  const std::vector<std::string>& lines() const { return lines_; }
  // Standard error, after RunToEnd.
  const std::string& errors() const { return errors_; }

 private:
  // Reads "WORD N LINK DEVICE"; the link's folder may hold blanks, the device none.
  static bool NodeLine(const std::string& line, const std::string& word, int& node,
                       std::string& link, std::string& device) {
    std::istringstream fields(line);
    std::string first, rest;
    if (!(fields >> first >> node) || first != word || fields.get() != ' ') return false;
    std::getline(fields, rest);
    const std::size_t blank = rest.rfind(' ');
    if (blank == std::string::npos || blank == 0) return false;
    link = rest.substr(0, blank);
    device = rest.substr(blank + 1);
    return !device.empty();
  }

  bool Spawn(const std::string& program, const std::vector<std::string>& args) {
    int out[2], err[2], in[2];
    if (pipe2(out, O_CLOEXEC) != 0 || pipe2(err, O_CLOEXEC) != 0 || pipe2(in, O_CLOEXEC) != 0)
      return false;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, in[0], 0);
    posix_spawn_file_actions_adddup2(&actions, out[1], 1);
    posix_spawn_file_actions_adddup2(&actions, err[1], 2);
    std::vector<char*> argv{const_cast<char*>(program.c_str())};
    for (const std::string& arg : args)
      argv.push_back(const_cast<char*>(arg.c_str()));
    argv.push_back(nullptr);
    const int failed = posix_spawn(&pid_, program.c_str(), &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    close(out[1]);
    close(err[1]);
    close(in[0]);
    out_ = out[0];
    err_ = err[0];
    in_ = in[1];
    if (failed != 0) pid_ = -1;
    return failed == 0;
  }

  // The next line of standard output; false at its end or after timeoutMs.
  bool ReadLine(std::string& line, int timeoutMs) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    for (;;) {
      if (const std::size_t newline = pending_.find('\n'); newline != std::string::npos) {
        line = pending_.substr(0, newline);
        pending_.erase(0, newline + 1);
        lines_.push_back(line);
        return true;
      }
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
          end - std::chrono::steady_clock::now());
      pollfd entry{out_, POLLIN, 0};
      if (left.count() <= 0 || poll(&entry, 1, int(left.count())) <= 0) return false;
      char buffer[4096];
      const ssize_t n = read(out_, buffer, sizeof buffer);
      if (n <= 0) return false;
      pending_.append(buffer, std::size_t(n));
    }
  }

  static void Drain(int fd, std::string& text) {
    char buffer[4096];
    ssize_t n;
    while ((n = read(fd, buffer, sizeof buffer)) > 0)
      text.append(buffer, std::size_t(n));
  }

  pid_t pid_ = -1;
  int out_ = -1;
  int err_ = -1;
  int in_ = -1;  // the bus's standard input
  std::string pending_;
  std::vector<std::string> lines_;
  std::string errors_;
  std::map<int, std::string> links_;
  std::map<int, std::string> devices_;
};
