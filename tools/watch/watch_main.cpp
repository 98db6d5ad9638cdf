// kombalt-watch: writes one line per change of an X window's pixels, stamped with
// CLOCK_MONOTONIC in microseconds (the clock of kombalt's stamps), so that what a terminal
// showed can be set beside what it took in.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <time.h>
#include <unistd.h>

#include <cinttypes>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "change_log.h"
#include "platform/fresh_file.h"
#include "version.h"
#include "x_window.h"

namespace {

using namespace kombalt::watch;
using kombalt::FreshFile;
using kombalt::openFresh;
using kombalt::Result;

// The first line of a change log written to a file: an existing file is written over only when
// it starts so.
constexpr kombalt::FileHeader kHeader{"# kombalt-watch", ": the changes of a window's pixels"};

volatile int gStop = 0;

void onStop(int) {
  gStop = 1;
}

uint64_t monotonicMicros() {
  timespec ts{};
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return uint64_t(ts.tv_sec) * 1000000 + uint64_t(ts.tv_nsec) / 1000;
}

struct Options {
  xcb_window_t window = 0;
  bool next = false;
  std::string ready, out;
};

const char kUsage[] =
    "Usage: kombalt-watch (--window ID | --next-window) [--ready FILE] [--out FILE]\n"
    "Writes a line per change of an X window's pixels: the time in microseconds of\n"
    "CLOCK_MONOTONIC (at the last damage before the read that confirmed the change), the box\n"
    "read (x y width height) and how many of its pixels changed. A repaint of the same pixels\n"
    "is no change. Stops on SIGTERM or when its standard input closes; lines on standard\n"
    "input are commands: 'raise' puts the window above the others, 'place X Y' moves it.\n"
    "  --window ID     the window to watch (decimal, or hexadecimal with 0x)\n"
    "  --next-window   the next top-level window mapped on the display\n"
    "  --ready FILE    made once it watches (with --next-window: once it waits for the\n"
    "                  window), so that what maps the window can be started after it\n"
    "  --out FILE      the lines go there instead of standard output (a new file, or an\n"
    "                  earlier change log: nothing else is written over)\n"
    "  --version       the version\n"
    "\n"
    "Report problems and read more (the README):\n";

// The README beside this installation (PREFIX/share/doc/kombalt, the watcher being in
// PREFIX/bin), else the source tree's for a watcher run from its build.
std::string readmePath() {
  char exe[4096];
  const ssize_t n = readlink("/proc/self/exe", exe, sizeof exe - 1);
  if (n > 0) {
    std::string dir(exe, size_t(n));
    dir.erase(dir.find_last_of('/') + 1);
    char resolved[4096];
    const std::string installed = dir + "../share/doc/kombalt/README.md";
    if (access(installed.c_str(), R_OK) == 0 && realpath(installed.c_str(), resolved))
      return resolved;
  }
  return access(KOMBALT_SOURCE_README, R_OK) == 0 ? KOMBALT_SOURCE_README : "README.md";
}

int usageError(const std::string& why) {
  fprintf(stderr, "kombalt-watch: %s\nTry 'kombalt-watch --help' for more information.\n",
          why.c_str());
  return 2;
}

int fail(const std::string& why) {
  fprintf(stderr, "kombalt-watch: %s\n", why.c_str());
  return 1;
}

// --name value or --name=value; 0 on success, else the exit status (the message written).
int parse(int argc, char** argv, Options& o, bool& done) {
  for (int i = 1; i < argc; ++i) {
    std::string arg = argv[i], value;
    const size_t eq = arg.find('=');
    const bool inlineValue = arg.rfind("--", 0) == 0 && eq != std::string::npos;
    if (inlineValue) value = arg.substr(eq + 1), arg = arg.substr(0, eq);
    const auto take = [&](std::string& into) {
      if (inlineValue) return into = value, true;
      if (i + 1 >= argc) return false;
      into = argv[++i];
      return true;
    };
    if (arg == "--help" || arg == "-h") {
      printf("%s  %s\n", kUsage, readmePath().c_str());
      done = true;
      return 0;
    }
    if (arg == "--version") {
      printf("kombalt-watch %s\nLicense: MIT\n", KOMBALT_VERSION);
      done = true;
      return 0;
    }
    if (arg == "--next-window") {
      o.next = true;
    } else if (arg == "--window") {
      std::string id;
      char* end = nullptr;
      if (!take(id)) return usageError("--window: needs a window id");
      const unsigned long v = strtoul(id.c_str(), &end, 0);
      if (id.empty() || *end || v == 0 || v > 0xFFFFFFFFul)
        return usageError("--window: '" + id + "' is not a window id");
      o.window = xcb_window_t(v);
    } else if (arg == "--ready" || arg == "--out") {
      if (!take(arg == "--ready" ? o.ready : o.out)) return usageError(arg + ": needs a file");
    } else {
      return usageError("unknown option '" + arg + "'");
    }
  }
  if (o.next == (o.window != 0)) return usageError("give either --window ID or --next-window");
  return 0;
}

bool writeReady(const std::string& path) {
  if (path.empty()) return true;
  const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
  if (fd < 0) return false;
  const std::string pid = std::to_string(getpid()) + "\n";
  const bool written = write(fd, pid.data(), pid.size()) == ssize_t(pid.size());
  return close(fd) == 0 && written;
}

class Watch {
 public:
  Watch(XDisplay& display, xcb_window_t id, FILE* out)
      : display_(display), w_(display, id), out_(out) {}

  // The window read whole: the first picture every change is told against.
  bool begin(std::string& error) {
    if (!w_.start(error)) return false;
    const uint32_t* pixels = w_.read({0, 0, w_.width(), w_.height()});
    if (!pixels) {
      error = "the window cannot be read: it is not viewable";
      return false;
    }
    log_.reset(w_.width(), w_.height(),
               std::vector<uint32_t>(pixels, pixels + size_t(w_.width()) * size_t(w_.height())));
    w_.clearArea();
    w_.rearmTick({0, 0, w_.width(), w_.height()});
    print("# kombalt-watch %s display %s window 0x%x %dx%d depth %d screen %dx%d\n",
          KOMBALT_VERSION, display_.name().c_str(), w_.id(), w_.width(), w_.height(), w_.depth(),
          display_.width(), display_.height());
    fflush(out_);
    return true;
  }

  // Until a signal, the end of standard input or the end of the window. Every event already
  // read from the connection is handled before the watcher sleeps: the reply of a read brings
  // with it the damage that came meanwhile, which a poll of the socket would not see.
  int run() {
    std::string error;
    while (!gStop && !gone_) {
      if (!events(error)) return fail(error);
      const std::optional<uint64_t> due = log_.due();
      const uint64_t now = monotonicMicros();
      if (due && now >= *due) {
        confirm();
        continue;
      }
      const int wait = !due ? 200 : int((*due - now + 999) / 1000);
      pollfd p[2] = {{display_.fd(), POLLIN, 0}, {STDIN_FILENO, POLLIN, 0}};
      if (poll(p, 2, wait) > 0 && (p[1].revents & (POLLIN | POLLHUP | POLLERR | POLLNVAL)) &&
          !commands())
        break;
      if (xcb_connection_has_error(display_.connection())) return fail("the X connection ended");
      if (!written()) return fail(unwritten());
    }
    if (!events(error)) return fail(error);
    if (log_.due()) confirm();
    if (gone_) print("# the window is gone\n");
    return written() ? 0 : fail(unwritten());
  }

  // Commands that came before the watch began (while it waited for the window).
  void takeInput(const std::string& bytes) {
    input_ = bytes;
    runCommands();
  }

 private:
  // A line of the change log; the reason of the first write that failed is kept, since errno
  // is long overwritten (a read of standard input) by the time the loop looks.
  __attribute__((format(printf, 2, 3))) void print(const char* format, ...) {
    va_list args;
    va_start(args, format);
    if (vfprintf(out_, format, args) < 0 && !writeErrno_) writeErrno_ = errno;
    va_end(args);
  }
  // Whether every line so far reached the output (a full disk, a reader gone).
  bool written() {
    if (fflush(out_) != 0 && !writeErrno_) writeErrno_ = errno;
    return !ferror(out_) && !writeErrno_;
  }
  std::string unwritten() const {
    return std::string("the changes could not be written: ") +
           strerror(writeErrno_ ? writeErrno_ : EIO);
  }
  int writeErrno_ = 0;

  // The commands that came on standard input; false once it has ended.
  bool commands() {
    char buf[256];
    const ssize_t n = read(STDIN_FILENO, buf, sizeof buf);
    if (n < 0) return errno == EINTR || errno == EAGAIN;
    if (n == 0) return false;
    input_.append(buf, size_t(n));
    runCommands();
    return true;
  }

  void runCommands() {
    for (size_t end; (end = input_.find('\n')) != std::string::npos;) {
      const std::string line = input_.substr(0, end);
      input_.erase(0, end + 1);
      int x = 0, y = 0;
      if (line == "raise") w_.raise();
      if (sscanf(line.c_str(), "place %d %d", &x, &y) == 2) w_.place(x, y);
    }
    if (input_.size() > 1024) input_.clear();  // no line: nothing of it is a command
  }

  bool events(std::string& error) {
    xcb_connection_t* c = display_.connection();
    const uint64_t arrived = monotonicMicros();
    bool ticked = false;
    Box ticks;  // what the ticks of this batch named
    for (;;) {
      xcb_generic_event_t* e = nullptr;
      if (!held_.empty()) {
        e = held_.front().release();
        held_.erase(held_.begin());
      } else if (!(e = xcb_poll_for_event(c))) {
        break;
      }
      const Event event(e, &free);
      const uint8_t type = e->response_type & 0x7F;
      if (type == display_.damageEvent() + XCB_DAMAGE_NOTIFY) {
        const auto* d = reinterpret_cast<xcb_damage_notify_event_t*>(e);
        const Box area{d->area.x, d->area.y, d->area.width, d->area.height};
        // Where comes first and sets no time; when marks the damage's arrival.
        if (w_.isArea(d->damage)) log_.grow(area);
        if (w_.isTick(d->damage)) {
          log_.damaged(area, arrived);
          ticked = true;
          ticks = unite(ticks, area);
        }
      } else if (type == XCB_CONFIGURE_NOTIFY) {
        const auto* cfg = reinterpret_cast<xcb_configure_notify_event_t*>(e);
        if (cfg->window == w_.id() && (cfg->width != log_.width() || cfg->height != log_.height()))
          if (!resized(arrived, error)) return false;
      } else if (type == XCB_DESTROY_NOTIFY) {
        // Only its own: the root's events of other windows may still be on their way.
        gone_ = gone_ || reinterpret_cast<xcb_destroy_notify_event_t*>(e)->window == w_.id();
      }
    }
    if (ticked) w_.rearmTick(ticks);
    return true;
  }

  // A new size is a change of the whole window, read afresh.
  bool resized(uint64_t at, std::string& error) {
    if (!w_.start(error)) return false;
    const uint32_t* pixels = w_.read({0, 0, w_.width(), w_.height()});
    if (!pixels) return true;  // read again at the next damage
    log_.reset(w_.width(), w_.height(),
               std::vector<uint32_t>(pixels, pixels + size_t(w_.width()) * size_t(w_.height())));
    print("# resized %dx%d\n%" PRIu64 " 0 0 %d %d %d\n", w_.width(), w_.height(), at, w_.width(),
          w_.height(), w_.width() * w_.height());
    return true;
  }

  void confirm() {
    const Box box = log_.pending();
    w_.clearArea();
    const uint32_t* pixels = w_.read(box);
    const uint64_t readAt = monotonicMicros();
    // Damage that came before the read's reply was drawn before the read: the pixels read may
    // hold it, so the change is then stamped when the read was done, never before it was drawn.
    // The events stay held for the next look at them.
    bool drawnMeanwhile = false;
    while (xcb_generic_event_t* e = xcb_poll_for_queued_event(display_.connection())) {
      const auto* d = reinterpret_cast<xcb_damage_notify_event_t*>(e);
      drawnMeanwhile = drawnMeanwhile ||
                       ((e->response_type & 0x7F) == display_.damageEvent() + XCB_DAMAGE_NOTIFY &&
                        w_.isTick(d->damage));
      held_.emplace_back(e, &free);
    }
    if (!pixels) {  // not viewable just now: the next damage reads again
      log_.forget();
      return;
    }
    if (const std::optional<Change> c = log_.confirm(pixels, box.w))
      print("%" PRIu64 " %d %d %d %d %" PRIu64 "\n", drawnMeanwhile ? readAt : c->micros, c->box.x,
            c->box.y, c->box.w, c->box.h, c->pixels);
  }

  XDisplay& display_;
  WatchedWindow w_;
  FILE* out_;
  ChangeLog log_;
  bool gone_ = false;
  std::string input_;  // the start of a command line not yet ended
  using Event = std::unique_ptr<xcb_generic_event_t, decltype(&free)>;
  std::vector<Event> held_;  // events read with a reply, not yet looked at
};

}  // namespace

int watchInto(Options& o, FILE* out);

int main(int argc, char** argv) {
  Options o;
  bool done = false;
  if (const int status = parse(argc, argv, o, done); status != 0 || done) return status;
  struct sigaction sa {};
  sa.sa_handler = onStop;
  sigaction(SIGTERM, &sa, nullptr);
  sigaction(SIGINT, &sa, nullptr);
  signal(SIGPIPE, SIG_IGN);
  // Both files are checked before the display is opened: nothing of the user's is written over.
  if (!o.ready.empty() && access(o.ready.c_str(), F_OK) == 0)
    return fail(o.ready + ": exists; the ready file is made new each time");
  FILE* out = stdout;
  bool made = false;
  if (!o.out.empty()) {
    const Result<FreshFile> fresh = openFresh(o.out, kHeader, "an earlier change log");
    if (fresh) made = fresh.value().created;
    if (!fresh || !(out = fdopen(fresh.value().fd, "w"))) {
      if (made) unlink(o.out.c_str());
      return fail(o.out + ": " + (fresh ? strerror(errno) : fresh.reason()));
    }
  }
  const int status = watchInto(o, out);
  // A change log it made and could not finish is no file to keep.
  if (status != 0 && made) unlink(o.out.c_str());
  return status;
}

// Watches the window the options name, its changes written to `out`; the exit status.
int watchInto(Options& o, FILE* out) {
  setvbuf(out, nullptr, _IOLBF, 0);  // a change is read as it comes, by a survey that follows
  if (out != stdout) fputs(kombalt::headerLine(kHeader, KOMBALT_VERSION).c_str(), out);
  XDisplay display;
  std::string error;
  if (!display.open(error)) return fail(error);
  WaitInput input{gStop, STDIN_FILENO};
  if (o.next) {
    watchForWindows(display);
    if (!writeReady(o.ready)) return fail(o.ready + ": " + strerror(errno));
    o.window = nextMappedWindow(display, input);
    if (gStop || input.ended) return 0;
    if (!o.window) return fail("the X connection ended before a window was mapped");
  }
  Watch watch(display, o.window, out);
  if (!watch.begin(error)) return fail(error);
  watch.takeInput(input.bytes);
  if (!o.next && !writeReady(o.ready)) return fail(o.ready + ": " + strerror(errno));
  const int status = watch.run();
  if (out != stdout && fclose(out) != 0) return fail(o.out + ": " + strerror(errno));
  return status;
}
