// A terminal on a pty for the program under test: libvterm draws what it writes and answers its
// requests, late, partly or not at all as a terminal under test would.
#pragma once

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>
#include <vterm.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <deque>
#include <string>
#include <string_view>
#include <vector>

class PtyTerminal {
 public:
  explicit PtyTerminal(int rows = 24, int columns = 80) : rows_(rows), columns_(columns) {
    vt_ = vterm_new(rows, columns);
    vterm_set_utf8(vt_, 1);
    vterm_output_set_callback(vt_, &PtyTerminal::answer, this);
    screen_ = vterm_obtain_screen(vt_);
    static const VTermScreenCallbacks callbacks = {nullptr, nullptr, nullptr, &PtyTerminal::prop,
                                                   nullptr, nullptr, nullptr, nullptr};
    vterm_screen_set_callbacks(screen_, &callbacks, this);
    vterm_screen_reset(screen_, 1);
    // A steady block, as xterm's own cursor, which is not libvterm's default.
    feed("\x1b[2 q");
    startBlink = cursorBlink, startShape = cursorShape;
  }
  ~PtyTerminal() {
    if (pid_ > 0) {
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
    }
    if (shell_ >= 0) close(shell_);
    if (master_ >= 0) close(master_);
    vterm_free(vt_);
  }

  bool answerSync = false;
  bool hideMargins = false;              // this terminal keeps quiet about left/right margins
  bool noStatus = false;                 // this terminal never answers a status request (st)
  bool noCursor = false;                 // nor a cursor-position request
  bool quiet = false;                    // the program's standard error goes nowhere
  std::string stderrPath;                // or into this file
  std::string probeAnswers;              // sent before libvterm's own answers to the start-up probe
  std::vector<std::string> environment;  // NAME=VALUE for the program
  int answerDelayMs = 0;                 // every answer comes this late
  // Answers that begin so come this many milliseconds late, whatever answerDelayMs says (a
  // terminal behind a multiplexer that answers some requests itself, out of order).
  std::vector<std::pair<std::string, int>> lateAnswers;
  // The k-th status answer comes statusDelaysMs[k] late (those past the list: answerDelayMs).
  std::vector<int> statusDelaysMs;
  int statusAnswers = -1;                // this many status requests are answered, then none
  std::string statusAnswer = "\x1b[0n";  // how a status request is answered
  // A pty end held open as the shell's: what reaches it once the program is gone, the shell reads.
  bool holdShell = false;
  // No screen: the requests are answered from the bytes as they come, at once (or answerDelayMs
  // later), as a terminal that parses in no time over a link of that latency.
  bool screenless = false;
  int readPauseMicros = 0;  // a terminal that takes this long over every read
  bool keepOutput = true;   // `output` keeps what came; a terminal as quick as it can be does not

  void start(const char* program, const char* argument = nullptr, const char* argument2 = nullptr,
             const char* argument3 = nullptr) {
    std::vector<std::string> args;
    for (const char* a : {argument, argument2, argument3})
      if (a) args.push_back(a);
    start(program, args);
  }
  void start(const char* program, const std::vector<std::string>& args) {
    winsize ws{uint16_t(rows_), uint16_t(columns_), 0, 0};
    pid_ = forkpty(&master_, nullptr, nullptr, &ws);
    ASSERT_GE(pid_, 0);
    if (pid_ == 0) {
      const rlimit noCore{0, 0};  // QUIT and ABRT would leave core files behind
      setrlimit(RLIMIT_CORE, &noCore);
      if (quiet) freopen("/dev/null", "w", stderr);
      if (!stderrPath.empty()) freopen(stderrPath.c_str(), "w", stderr);
      for (std::string& e : environment) putenv(e.data());
      std::vector<char*> argv{const_cast<char*>(program)};
      for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
      argv.push_back(nullptr);
      execv(program, argv.data());
      _exit(127);
    }
    if (holdShell) shell_ = open(ptsname(master_), O_RDWR | O_NOCTTY);
  }

  // Runs the terminal until `done` holds or the time is up; false when the program ended first.
  template <typename Done>
  bool runUntil(Done done, int ms = 5000) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    while (!done()) {
      if (std::chrono::steady_clock::now() > end) return false;
      releaseAnswers();
      if (shell_ >= 0 && ended()) {  // the shell's end keeps the pty open: no end of file
        closed = true;
        return done();
      }
      char buf[65536];
      pollfd p{master_, POLLIN, 0};
      if (poll(&p, 1, due_.empty() ? 20 : 1) <= 0) continue;
      const ssize_t n = read(master_, buf, sizeof buf);
      if (n <= 0) {  // the program closed the pty
        closed = true;
        return done();
      }
      const bool probe = std::string(buf, size_t(n)).find("\x1b[?2026$p") != std::string::npos;
      if (probe && !probeAnswers.empty()) send(probeAnswers);
      // libvterm has no synchronized output; this terminal says it has.
      if (answerSync && probe) send("\x1b[?2026;2$y");
      if (screenless)
        answerRequests(std::string_view(buf, size_t(n)));
      else
        vterm_input_write(vt_, buf, size_t(n));
      if (keepOutput) output.append(buf, size_t(n));
      if (readPauseMicros) usleep(useconds_t(readPauseMicros));
    }
    return true;
  }

  // Reads until the program has ended; returns its wait status. A program still running after
  // `ms` is killed (a test that stopped reading would otherwise wait on it for ever).
  int finish(int ms = 5000) {
    runUntil([] { return false; }, ms);
    // A program that closed the pty may still be finishing (its records): it has a while more.
    for (int k = 0; k < 2000 && !ended(); ++k) {
      if (!closed) runUntil([] { return false; }, 10);
      usleep(10000);
    }
    if (!ended()) {
      kill(pid_, SIGKILL);
      waitpid(pid_, &status_, 0);
    }
    pid_ = -1;
    return status_;
  }

  // Every answer held back comes at the latest `ms` from now: after a signal, so that it comes
  // while the program takes in what it is owed, however slow the machine was until then.
  void dueWithin(int ms) {
    const auto by = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    for (Due& d : due_) d.at = std::min(d.at, by);
  }

  // What the shell reads once the program has ended and every late answer has come.
  std::string shellInput() {
    while (!due_.empty()) {
      usleep(2000);
      releaseAnswers();
    }
    usleep(50000);
    termios raw{};
    tcgetattr(shell_, &raw);
    cfmakeraw(&raw);
    tcsetattr(shell_, TCSANOW, &raw);  // a line not ended yet becomes readable, nothing is lost
    fcntl(shell_, F_SETFL, O_NONBLOCK);
    std::string got;
    char buf[256];
    for (ssize_t n; (n = read(shell_, buf, sizeof buf)) > 0;) got.append(buf, size_t(n));
    return got;
  }

  std::string row(int r) const {
    std::string out;
    for (int c = 0; c < columns_; ++c) {
      VTermScreenCell cell{};
      vterm_screen_get_cell(screen_, VTermPos{r, c}, &cell);
      if (cell.chars[0] > 0 && cell.chars[0] < 0x80)
        out += char(cell.chars[0]);
      else
        out += ' ';
    }
    return out;
  }

  void type(const std::string& s) {
    ASSERT_EQ(write(master_, s.data(), s.size()), ssize_t(s.size()));
  }
  void feed(const std::string& s) { vterm_input_write(vt_, s.data(), s.size()); }
  // The terminal takes a new size; the kernel tells the program with SIGWINCH.
  void resize(int rows, int columns) {
    rows_ = rows;
    columns_ = columns;
    vterm_set_size(vt_, rows, columns);
    winsize ws{uint16_t(rows), uint16_t(columns), 0, 0};
    ioctl(master_, TIOCSWINSZ, &ws);
  }
  // Reads for a while, so that whatever the program sends in that time has arrived.
  void settle(int ms = 300) {
    runUntil([] { return false; }, ms);
  }
  std::string output;   // everything the program wrote
  bool closed = false;  // the program has closed the pty
  pid_t pid() const { return pid_; }
  int shell() const { return shell_; }
  void forget() { pid_ = -1; }  // the test reaped the program itself
  VTerm* vt() const { return vt_; }
  VTermScreen* screen() const { return screen_; }
  bool cursorVisible = true;
  bool cursorBlink = false, startBlink = false;
  int cursorShape = 0, startShape = 0;

 private:
  static void answer(const char* s, size_t len, void* user) {
    auto* self = static_cast<PtyTerminal*>(user);
    std::string text(s, len);
    // Where this terminal says it has synchronized output, libvterm's own "no" is held back.
    if (self->answerSync)
      for (size_t at; (at = text.find("\x1b[?2026;0$y")) != std::string::npos;) text.erase(at, 11);
    if (self->hideMargins)
      for (size_t at; (at = text.find("\x1b[?69;")) != std::string::npos;) text.erase(at, 9);
    if (self->noStatus)
      for (size_t at; (at = text.find("\x1b[0n")) != std::string::npos;) text.erase(at, 4);
    for (size_t at = 0; self->noCursor && (at = text.find("\x1b[", at)) != std::string::npos;) {
      const size_t end = text.find_first_not_of("0123456789;", at + 2);
      if (end != std::string::npos && text[end] == 'R')
        text.erase(at, end + 1 - at);
      else
        at += 2;
    }
    for (size_t at = 0; (at = text.find("\x1b[0n", at)) != std::string::npos;) {
      const bool answered = self->statusAnswers != 0;
      if (self->statusAnswers > 0) --self->statusAnswers;
      text.replace(at, 4, answered ? self->statusAnswer : "");
      at += answered ? self->statusAnswer.size() : 0;
    }
    self->send(text);
  }
  // The start-up probe's requests and the barrier's, answered as a narrow terminal with margins
  // would; a request split between two reads is answered once it is whole.
  void answerRequests(std::string_view bytes) {
    static const std::pair<const char*, const char*> kAnswers[] = {
        {"\x1b[?69$p", "\x1b[?69;2$y"},
        {"\x1b[?2026$p", "\x1b[?2026;0$y"},
        {"\x1b[6n", "\x1b[1;2R"},
        {"\x1bP$q q\x1b\\", "\x1bP1$r2 q\x1b\\"},
        {"\x1b[>0q", "\x1bP>|screenless\x1b\\"},
        {"\x1b[>c", "\x1b[>1;10;0c"},
        {"\x1b[5n", "\x1b[0n"},
        {"\x1b[c", "\x1b[?62;22c"}};
    std::string text = carry_ + std::string(bytes);
    size_t done = 0;
    for (size_t at = 0; (at = text.find('\x1b', at)) != std::string::npos; ++at)
      for (const auto& [request, reply] : kAnswers)
        if (text.compare(at, strlen(request), request) == 0) {
          answer(reply, strlen(reply), this);
          done = at + strlen(request);
        }
    carry_ = text.substr(std::max(done, text.size() > 16 ? text.size() - 16 : 0));
  }
  void send(const std::string& text) {
    if (master_ < 0 || text.empty()) return;
    int delay = answerDelayMs;
    for (const auto& [start, ms] : lateAnswers)
      if (text.rfind(start, 0) == 0) delay = ms;
    if (text.rfind("\x1b[0n", 0) == 0 && statusSent_ < statusDelaysMs.size())
      delay = statusDelaysMs[statusSent_++];
    if (delay == 0) {
      (void)!write(master_, text.data(), text.size());
      return;
    }
    due_.push_back({std::chrono::steady_clock::now() + std::chrono::milliseconds(delay), text});
    // Answers leave in the order they are due.
    std::stable_sort(due_.begin(), due_.end(),
                     [](const Due& a, const Due& b) { return a.at < b.at; });
  }
  void releaseAnswers() {
    while (!due_.empty() && due_.front().at <= std::chrono::steady_clock::now()) {
      (void)!write(master_, due_.front().bytes.data(), due_.front().bytes.size());
      due_.pop_front();
    }
  }
  bool ended() {
    if (pid_ <= 0) return true;
    if (exited_) return true;
    exited_ = waitpid(pid_, &status_, WNOHANG) == pid_;
    return exited_;
  }
  static int prop(VTermProp p, VTermValue* v, void* user) {
    auto* self = static_cast<PtyTerminal*>(user);
    if (p == VTERM_PROP_CURSORVISIBLE) self->cursorVisible = v->boolean;
    if (p == VTERM_PROP_CURSORBLINK) self->cursorBlink = v->boolean;
    if (p == VTERM_PROP_CURSORSHAPE) self->cursorShape = v->number;
    return 1;
  }

  int rows_, columns_;
  VTerm* vt_ = nullptr;
  VTermScreen* screen_ = nullptr;
  int master_ = -1, shell_ = -1;
  pid_t pid_ = -1;
  bool exited_ = false;
  int status_ = 0;
  struct Due {
    std::chrono::steady_clock::time_point at;
    std::string bytes;
  };
  std::deque<Due> due_;
  std::string carry_;  // the end of the last read, where a request may have begun
  size_t statusSent_ = 0;
};
