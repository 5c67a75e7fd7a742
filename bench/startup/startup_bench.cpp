// The program's start as a user meets it: a real X server (Xvfb) with a window
// manager (openbox), rs485bus nodes as ports 3 and 4 mapped in the user's
// settings file, and the time from starting the process until both terminal
// windows are on the screen: mapped inside their frames, and drawn (the text
// view's colour shows in each). Then its memory at rest.
//   startup_bench [runs, default 20] [program, default the built varvik]
// The program "baseline" is startup_baseline: a bare Qt program with two
// plain windows, the floor under any Qt Widgets program on the machine.

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "busprocess.h"
#include "support/procfields.h"

extern char** environ;

namespace {

using Clock = std::chrono::steady_clock;
// The text view's colour, as the window resource sets it.
constexpr unsigned long kTextViewRgb = 0x80FFFF;

double Ms(Clock::duration d) {
  return std::chrono::duration<double, std::milli>(d).count();
}

// A child process with its own environment additions; killed when dropped.
class Child {
 public:
  Child(const std::vector<std::string>& argv, const std::vector<std::string>& extraEnv,
        const std::string& cwd = "") {
    std::vector<std::string> env = extraEnv;
    for (char** e = environ; *e; ++e)
      env.emplace_back(*e);  // the first of a name wins in getenv
    std::vector<char*> args, envp;
    for (const auto& a : argv)
      args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    for (const auto& e : env)
      envp.push_back(const_cast<char*>(e.c_str()));
    envp.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    if (!cwd.empty()) posix_spawn_file_actions_addchdir_np(&actions, cwd.c_str());
    const int devNull = open("/dev/null", O_WRONLY | O_CLOEXEC);
    posix_spawn_file_actions_adddup2(&actions, devNull, 1);
    if (posix_spawnp(&pid_, args[0], &actions, nullptr, args.data(), envp.data()) != 0) pid_ = -1;
    posix_spawn_file_actions_destroy(&actions);
    close(devNull);
  }
  ~Child() { Stop(SIGKILL); }
  Child(const Child&) = delete;
  Child& operator=(const Child&) = delete;

  pid_t pid() const { return pid_; }
  // Sends signal and waits at most 10 s for the end; gives the exit status or -1.
  int Stop(int signal = SIGTERM) {
    if (pid_ <= 0) return -1;
    kill(pid_, signal);
    int status = -1;
    for (int i = 0; i < 1000; ++i) {
      if (waitpid(pid_, &status, WNOHANG) == pid_) {
        pid_ = -1;
        return status;
      }
      usleep(10000);
    }
    kill(pid_, SIGKILL);
    waitpid(pid_, &status, 0);
    pid_ = -1;
    return -1;
  }

 private:
  pid_t pid_ = -1;
};

// Xvfb on a free display, which it picks itself and reports.
std::unique_ptr<Child> StartXvfb(std::string& display) {
  int fds[2];
  if (pipe(fds) != 0) return nullptr;
  auto xvfb = std::make_unique<Child>(
      std::vector<std::string>{"Xvfb", "-displayfd", std::to_string(fds[1]), "-screen", "0",
                               "1600x1000x24", "-nolisten", "tcp"},
      std::vector<std::string>{});
  close(fds[1]);
  pollfd entry{fds[0], POLLIN, 0};
  char number[32] = {};
  if (poll(&entry, 1, 20000) > 0 && read(fds[0], number, sizeof number - 1) > 0)
    display = ":" + std::string(number, strcspn(number, "\n"));
  close(fds[0]);
  return display.empty() ? nullptr : std::move(xvfb);
}

bool WaitFor(const std::function<bool()>& done, int timeoutMs) {
  const auto end = Clock::now() + std::chrono::milliseconds(timeoutMs);
  while (!done()) {
    if (Clock::now() > end) return false;
    usleep(2000);
  }
  return true;
}

bool WindowManagerRunning(Display* x) {
  const Atom check = XInternAtom(x, "_NET_SUPPORTING_WM_CHECK", False);
  Atom type;
  int format;
  unsigned long count, after;
  unsigned char* data = nullptr;
  const bool found = XGetWindowProperty(x, DefaultRootWindow(x), check, 0, 1, False, XA_WINDOW,
                                        &type, &format, &count, &after, &data) == Success &&
                     count == 1;
  if (data) XFree(data);
  return found;
}

long WindowPid(Display* x, Window w) {
  static const Atom pidAtom = XInternAtom(x, "_NET_WM_PID", False);
  Atom type;
  int format;
  unsigned long count, after;
  unsigned char* data = nullptr;
  long pid = -1;
  if (XGetWindowProperty(x, w, pidAtom, 0, 1, False, XA_CARDINAL, &type, &format, &count, &after,
                         &data) == Success &&
      count == 1)
    pid = long(*reinterpret_cast<unsigned long*>(data));
  if (data) XFree(data);
  return pid;
}

// The viewable windows of process pid, searched to depth 2 below the root
// (a client window sits in its frame).
std::vector<Window> ViewableWindowsOf(Display* x, pid_t pid) {
  std::vector<Window> found;
  std::function<void(Window, int)> walk = [&](Window w, int depth) {
    Window root, parent, *children = nullptr;
    unsigned count = 0;
    if (!XQueryTree(x, w, &root, &parent, &children, &count)) return;
    for (unsigned i = 0; i < count; ++i) {
      XWindowAttributes a;
      if (!XGetWindowAttributes(x, children[i], &a) || a.map_state != IsViewable) continue;
      if (WindowPid(x, children[i]) == pid)
        found.push_back(children[i]);
      else if (depth < 2)
        walk(children[i], depth + 1);
    }
    if (children) XFree(children);
  };
  walk(DefaultRootWindow(x), 0);
  return found;
}

// Whether the window shows the text view's colour along its middle column.
bool ShowsTextView(Display* x, Window w) {
  XWindowAttributes a;
  if (!XGetWindowAttributes(x, w, &a) || a.width < 2 || a.height < 2) return false;
  XImage* image = XGetImage(x, w, a.width / 2, 0, 1, a.height, AllPlanes, ZPixmap);
  if (!image) return false;
  bool seen = false;
  for (int y = 0; y < a.height && !seen; ++y)
    seen = (XGetPixel(image, 0, y) & 0xFFFFFF) == kTextViewRgb;
  XDestroyImage(image);
  return seen;
}

struct Start {
  double shownMs = -1, drawnMs = -1, cpuMs = -1;
  long rssKiB = 0, pssKiB = 0;
};

// User and system CPU time of pid so far, from /proc/<pid>/stat.
double CpuMs(pid_t pid) {
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  std::string text((std::istreambuf_iterator<char>(stat)), {});
  std::istringstream fields(text.substr(text.rfind(')') + 2));
  std::string field;
  double ticks = 0;
  for (int i = 3; i <= 15 && fields >> field; ++i)
    if (i >= 14) ticks += std::stod(field);
  return ticks * 1000.0 / double(sysconf(_SC_CLK_TCK));
}

// Starts the program and times its windows; Xlib errors of windows that go
// away meanwhile are ignored.
Start TimeOneStart(Display* x, const std::string& program, const std::vector<std::string>& env,
                   const std::string& cwd) {
  XSelectInput(x, DefaultRootWindow(x), SubstructureNotifyMask);
  XSync(x, True);
  Start start;
  const auto t0 = Clock::now();
  Child varvik({program}, env, cwd);
  std::vector<Window> windows;
  const auto deadline = t0 + std::chrono::seconds(30);
  while (windows.size() < 2 && Clock::now() < deadline) {
    pollfd entry{ConnectionNumber(x), POLLIN, 0};
    if (!XPending(x)) poll(&entry, 1, 50);
    bool mapped = false;
    while (XPending(x)) {
      XEvent event;
      XNextEvent(x, &event);
      if (event.type == CreateNotify)
        XSelectInput(x, event.xcreatewindow.window, StructureNotifyMask);
      mapped |= event.type == MapNotify;
    }
    if (mapped) windows = ViewableWindowsOf(x, varvik.pid());
  }
  if (windows.size() < 2) return start;
  start.shownMs = Ms(Clock::now() - t0);
  WaitFor([&] { return ShowsTextView(x, windows[0]) && ShowsTextView(x, windows[1]); }, 30000);
  start.drawnMs = Ms(Clock::now() - t0);
  start.cpuMs = CpuMs(varvik.pid());
  usleep(2000 * 1000);  // at rest
  start.rssKiB = ProcField("/proc/" + std::to_string(varvik.pid()) + "/status", "VmRSS:");
  start.pssKiB = ProcField("/proc/" + std::to_string(varvik.pid()) + "/smaps_rollup", "Pss:");
  varvik.Stop(SIGTERM);
  return start;
}

int IgnoreXErrors(Display*, XErrorEvent*) {
  return 0;
}

void PrintSummary(const char* what, std::vector<double> values) {
  std::sort(values.begin(), values.end());
  std::printf("%-28s median %7.1f  min %7.1f  max %7.1f\n", what, values[values.size() / 2],
              values.front(), values.back());
}

}  // namespace

int main(int argc, char** argv) {
  const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 20;
  std::string program = argc > 2 ? argv[2] : VARVIK_PATH;
  if (program == "baseline") program = BASELINE_PATH;
  char tmp[] = "/tmp/startup-bench-XXXXXX";
  if (!mkdtemp(tmp)) return 1;
  const std::string dir = tmp;
  std::filesystem::create_directories(dir + "/cwd");
  std::filesystem::create_directories(dir + "/config/varvik");

  std::string display;
  const auto xvfb = StartXvfb(display);
  if (!xvfb) {
    std::fprintf(stderr, "startup_bench: Xvfb did not start\n");
    return 1;
  }
  Display* x = nullptr;
  WaitFor([&] { return (x = XOpenDisplay(display.c_str())) != nullptr; }, 20000);
  if (!x) return 1;
  XSetErrorHandler(IgnoreXErrors);
  Child openbox({"openbox", "--sm-disable"}, {"DISPLAY=" + display});
  if (!WaitFor([&] { return WindowManagerRunning(x); }, 20000)) {
    std::fprintf(stderr, "startup_bench: openbox did not start\n");
    return 1;
  }

  BusProcess bus;
  if (!bus.Start(RS485BUS_PATH, {"--dir", dir, "--nodes", "3,4"})) return 1;
  // The user's settings file, as an installed program finds it: the ports on
  // the bus, the second link stored on port 4 (so the start asks nothing),
  // the second window beside the first. Written anew for every start, so
  // that each begins from the same settings.
  const auto writeSettings = [&] {
    std::ofstream(dir + "/config/varvik/varvik.ini")
        << "[Ports]\n3=" << bus.Link(3) << "\n4=" << bus.Link(4)
        << "\n[Com485_1-Params]\nPort=4\n[Pos]\nForm1=100,100,469,379\nForm1_1=700,100,469,379\n";
  };
  std::filesystem::create_directories(dir + "/runtime");
  std::filesystem::permissions(dir + "/runtime", std::filesystem::perms::owner_all);
  const std::vector<std::string> env = {"DISPLAY=" + display, "XDG_CONFIG_HOME=" + dir + "/config",
                                        "XDG_RUNTIME_DIR=" + dir + "/runtime",
                                        "QT_QPA_PLATFORM=xcb"};

  std::printf("program: %s\nrun  shown ms  drawn ms  CPU ms  RSS KiB  PSS KiB\n", program.c_str());
  std::vector<double> shown, drawn, cpu, rss, pss;
  for (int i = 0; i < runs; ++i) {
    writeSettings();
    const Start s = TimeOneStart(x, program, env, dir + "/cwd");
    std::printf("%3d  %8.1f  %8.1f  %6.0f  %7ld  %7ld\n", i + 1, s.shownMs, s.drawnMs, s.cpuMs,
                s.rssKiB, s.pssKiB);
    std::fflush(stdout);
    if (s.shownMs < 0) {
      std::fprintf(stderr, "startup_bench: the windows did not show within 30 s\n");
      return 1;
    }
    if (i == 0 && runs > 1) continue;  // the first start fills the caches: left out below
    shown.push_back(s.shownMs);
    drawn.push_back(s.drawnMs);
    cpu.push_back(s.cpuMs);
    rss.push_back(double(s.rssKiB) / 1024);
    pss.push_back(double(s.pssKiB) / 1024);
  }
  PrintSummary("both windows shown (ms)", shown);
  PrintSummary("both windows drawn (ms)", drawn);
  PrintSummary("CPU time until drawn (ms)", cpu);
  PrintSummary("resident at rest (MiB)", rss);
  PrintSummary("proportional at rest (MiB)", pss);
  if (std::getenv("STARTUP_BENCH_KEEP")) {
    std::ifstream ini(dir + "/config/varvik/varvik.ini");
    std::printf("%s", std::string(std::istreambuf_iterator<char>(ini), {}).c_str());
  }
  bus.Stop();
  openbox.Stop();
  XCloseDisplay(x);
  xvfb->Stop();
  std::filesystem::remove_all(dir);
  return 0;
}
