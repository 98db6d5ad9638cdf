// The X side of the watcher: a connection to the display with the DAMAGE, XFIXES and MIT-SHM
// extensions, the window to watch (by id, or the next top-level window mapped), its damage as
// it is reported, and its pixels read through shared memory, a box at a time.
#pragma once

#include <xcb/damage.h>
#include <xcb/shm.h>
#include <xcb/xcb.h>

#include <cstdint>
#include <string>
#include <vector>

#include "change_log.h"

namespace kombalt::watch {

class XDisplay {
 public:
  XDisplay() = default;
  XDisplay(const XDisplay&) = delete;
  XDisplay& operator=(const XDisplay&) = delete;
  ~XDisplay();

  // Connects and checks the extensions; false with the reason in `error`.
  bool open(std::string& error);
  xcb_connection_t* connection() const { return c_; }
  xcb_window_t root() const { return root_; }
  int fd() const { return xcb_get_file_descriptor(c_); }
  const std::string& name() const { return name_; }
  uint8_t damageEvent() const { return damageEvent_; }
  int width() const { return width_; }  // the screen's
  int height() const { return height_; }

 private:
  xcb_connection_t* c_ = nullptr;
  xcb_window_t root_ = 0;
  int width_ = 0, height_ = 0;
  std::string name_;
  uint8_t damageEvent_ = 0;
};

// The watched window's damage, and its pixels read through a segment of shared memory as large
// as the window. Damage comes in two kinds of event, so that a terminal drawing glyph after glyph
// never floods the watcher: where (the bounding box of what was damaged since the last read,
// sent when it grows) and when (one event each time damage starts again after the watcher
// re-armed it, which it does at once, subtracting only the area the event named, so that damage
// which came meanwhile elsewhere is reported again rather than lost).
class WatchedWindow {
 public:
  WatchedWindow(XDisplay& display, xcb_window_t window);
  WatchedWindow(const WatchedWindow&) = delete;
  WatchedWindow& operator=(const WatchedWindow&) = delete;
  ~WatchedWindow();

  // The window's size and depth now, the damage object and the segment made for that size;
  // false with the reason where the window is gone or its depth is not 24 or 32 bits.
  bool start(std::string& error);
  int width() const { return width_; }
  int height() const { return height_; }
  int depth() const { return depth_; }
  xcb_window_t id() const { return window_; }
  // Reads `box` into the segment: its pixels, `box.w` a row; null where the server refused
  // (the window unmapped or off the screen).
  const uint32_t* read(const Box& box);
  // Whether an event of the damage that says where, or of the one that says when.
  bool isArea(xcb_damage_damage_t d) const { return d == area_; }
  bool isTick(xcb_damage_damage_t d) const { return d == tick_; }
  // Before a read: the area starts afresh.
  void clearArea();
  // After a tick of `area`: that much is taken as seen; damage that came since, anywhere else,
  // is reported at once by the server, and the next damage sends the next tick.
  void rearmTick(const Box& area);
  // The window above every other (a window manager is asked too), or moved to (x, y).
  void raise();
  void place(int x, int y);

 private:
  void release();
  XDisplay& display_;
  xcb_window_t window_;
  int width_ = 0, height_ = 0, depth_ = 0;
  xcb_damage_damage_t area_ = 0, tick_ = 0;
  xcb_xfixes_region_t seen_ = 0;  // the area of the last tick
  xcb_shm_seg_t segment_ = 0;
  int shmId_ = -1;
  uint32_t* pixels_ = nullptr;
};

// Selects the root window's structure events, so that the next top-level window mapped is
// seen; call before what maps it is started.
void watchForWindows(XDisplay& display);
// What ends the wait for a window besides the window: a signal's flag, and the watcher's standard
// input, whose bytes read meanwhile are kept for the watch (its commands) and whose end ends it.
struct WaitInput {
  const volatile int& stop;
  int fd;
  std::string bytes;
  bool ended = false;
};
// Waits for the next top-level window (no override-redirect) to be mapped; 0 where the
// connection failed, `stop` was set by a signal or the input ended.
xcb_window_t nextMappedWindow(XDisplay& display, WaitInput& input);

}  // namespace kombalt::watch
