#include "x_window.h"

#include <poll.h>
#include <sys/ipc.h>
#include <sys/shm.h>
#include <unistd.h>

#include <xcb/sync.h>

#include <cerrno>
#include <cstdlib>
#include <memory>

namespace kombalt::watch {
namespace {

template <class T>
struct Freed {
  void operator()(T* p) const { free(p); }
};
template <class T>
using Reply = std::unique_ptr<T, Freed<T>>;

bool hasExtension(xcb_connection_t* c, xcb_extension_t* ext) {
  const xcb_query_extension_reply_t* e = xcb_get_extension_data(c, ext);
  return e && e->present;
}

}  // namespace

XDisplay::~XDisplay() {
  if (c_) xcb_disconnect(c_);
}

bool XDisplay::open(std::string& error) {
  const char* display = getenv("DISPLAY");
  name_ = display ? display : "";
  if (name_.empty()) {
    error = "no X display: DISPLAY is unset (a Wayland session cannot be watched)";
    return false;
  }
  int screen = 0;
  c_ = xcb_connect(nullptr, &screen);
  if (xcb_connection_has_error(c_)) {
    error = "cannot connect to the X display " + name_;
    return false;
  }
  xcb_screen_iterator_t it = xcb_setup_roots_iterator(xcb_get_setup(c_));
  for (int i = 0; i < screen && it.rem; ++i) xcb_screen_next(&it);
  root_ = it.data->root;
  width_ = it.data->width_in_pixels, height_ = it.data->height_in_pixels;
  if (!hasExtension(c_, &xcb_damage_id)) {
    error = "the X server of " + name_ + " has no DAMAGE extension: it cannot tell what changes";
    return false;
  }
  if (!hasExtension(c_, &xcb_shm_id)) {
    error = "the X server of " + name_ + " has no MIT-SHM extension";
    return false;
  }
  // DAMAGE needs XFIXES' regions; both are asked for their versions before first use.
  Reply<xcb_xfixes_query_version_reply_t> fixes(
      xcb_xfixes_query_version_reply(c_, xcb_xfixes_query_version(c_, 5, 0), nullptr));
  Reply<xcb_damage_query_version_reply_t> damage(
      xcb_damage_query_version_reply(c_, xcb_damage_query_version(c_, 1, 1), nullptr));
  if (!fixes || !damage) {
    error = "the X server of " + name_ + " did not answer for XFIXES and DAMAGE";
    return false;
  }
  damageEvent_ = xcb_get_extension_data(c_, &xcb_damage_id)->first_event;
  // The watcher's requests go before those of the terminal it watches: a re-arm of the damage
  // that says when (see WatchedWindow) is served at once, not after the terminal's time slice.
  if (hasExtension(c_, &xcb_sync_id)) {
    Reply<xcb_sync_initialize_reply_t> sync(
        xcb_sync_initialize_reply(c_, xcb_sync_initialize(c_, 3, 1), nullptr));
    if (sync) xcb_sync_set_priority(c_, XCB_NONE, 1000);
  }
  return true;
}

WatchedWindow::WatchedWindow(XDisplay& display, xcb_window_t window)
    : display_(display), window_(window) {}

WatchedWindow::~WatchedWindow() {
  release();
}

void WatchedWindow::release() {
  xcb_connection_t* c = display_.connection();
  if (area_) xcb_damage_destroy(c, area_);
  if (tick_) xcb_damage_destroy(c, tick_);
  if (seen_) xcb_xfixes_destroy_region(c, seen_);
  seen_ = 0;
  if (segment_) xcb_shm_detach(c, segment_);
  if (pixels_) shmdt(pixels_);
  if (shmId_ >= 0) shmctl(shmId_, IPC_RMID, nullptr);
  area_ = tick_ = segment_ = 0;
  pixels_ = nullptr;
  shmId_ = -1;
  xcb_flush(c);
}

bool WatchedWindow::start(std::string& error) {
  release();
  xcb_connection_t* c = display_.connection();
  Reply<xcb_get_geometry_reply_t> g(
      xcb_get_geometry_reply(c, xcb_get_geometry(c, window_), nullptr));
  if (!g) {
    error = "no window " + std::to_string(window_) + " on " + display_.name();
    return false;
  }
  width_ = g->width, height_ = g->height, depth_ = g->depth;
  if (depth_ != 24 && depth_ != 32) {
    error = "the window's depth is " + std::to_string(depth_) + " bits: only 24 and 32 are read";
    return false;
  }
  // Its size and its end: a resize starts again from the whole window.
  const uint32_t events = XCB_EVENT_MASK_STRUCTURE_NOTIFY;
  xcb_change_window_attributes(c, window_, XCB_CW_EVENT_MASK, &events);
  area_ = xcb_generate_id(c);
  xcb_damage_create(c, area_, window_, XCB_DAMAGE_REPORT_LEVEL_BOUNDING_BOX);
  tick_ = xcb_generate_id(c);
  xcb_damage_create(c, tick_, window_, XCB_DAMAGE_REPORT_LEVEL_NON_EMPTY);
  seen_ = xcb_generate_id(c);
  xcb_xfixes_create_region(c, seen_, 0, nullptr);
  shmId_ = shmget(IPC_PRIVATE, size_t(width_) * size_t(height_) * 4, IPC_CREAT | 0600);
  if (shmId_ < 0) {
    error = "no shared memory for a window of " + std::to_string(width_) + "x" +
            std::to_string(height_);
    return false;
  }
  pixels_ = static_cast<uint32_t*>(shmat(shmId_, nullptr, 0));
  segment_ = xcb_generate_id(c);
  xcb_shm_attach(c, segment_, uint32_t(shmId_), 0);
  xcb_flush(c);
  return true;
}

const uint32_t* WatchedWindow::read(const Box& box) {
  xcb_connection_t* c = display_.connection();
  const xcb_shm_get_image_cookie_t cookie =
      xcb_shm_get_image(c, window_, int16_t(box.x), int16_t(box.y), uint16_t(box.w),
                        uint16_t(box.h), ~0u, XCB_IMAGE_FORMAT_Z_PIXMAP, segment_, 0);
  xcb_generic_error_t* failed = nullptr;
  Reply<xcb_shm_get_image_reply_t> got(xcb_shm_get_image_reply(c, cookie, &failed));
  free(failed);
  return got ? pixels_ : nullptr;
}

void WatchedWindow::clearArea() {
  xcb_damage_subtract(display_.connection(), area_, XCB_NONE, XCB_NONE);
}

void WatchedWindow::rearmTick(const Box& area) {
  xcb_connection_t* c = display_.connection();
  const xcb_rectangle_t r{int16_t(area.x), int16_t(area.y), uint16_t(area.w), uint16_t(area.h)};
  xcb_xfixes_set_region(c, seen_, 1, &r);
  xcb_damage_subtract(c, tick_, seen_, XCB_NONE);
  xcb_flush(c);
}

void WatchedWindow::raise() {
  xcb_connection_t* c = display_.connection();
  const uint32_t above = XCB_STACK_MODE_ABOVE;
  xcb_configure_window(c, window_, XCB_CONFIG_WINDOW_STACK_MODE, &above);
  // Under a window manager the request goes to it; the EWMH message asks it in its own terms.
  const char name[] = "_NET_ACTIVE_WINDOW";
  Reply<xcb_intern_atom_reply_t> atom(
      xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, sizeof name - 1, name), nullptr));
  if (atom) {
    xcb_client_message_event_t m{};
    m.response_type = XCB_CLIENT_MESSAGE;
    m.format = 32;
    m.window = window_;
    m.type = atom->atom;
    m.data.data32[0] = 2;  // from a pager: honoured without focus rules
    xcb_send_event(c, 0, display_.root(),
                   XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
                   reinterpret_cast<const char*>(&m));
  }
  xcb_flush(c);
}

void WatchedWindow::place(int x, int y) {
  const uint32_t at[] = {uint32_t(int32_t(x)), uint32_t(int32_t(y))};
  xcb_configure_window(display_.connection(), window_, XCB_CONFIG_WINDOW_X | XCB_CONFIG_WINDOW_Y,
                       at);
  xcb_flush(display_.connection());
}

void watchForWindows(XDisplay& display) {
  const uint32_t events = XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY;
  xcb_change_window_attributes(display.connection(), display.root(), XCB_CW_EVENT_MASK, &events);
  xcb_flush(display.connection());
}

namespace {

// Takes what came on the input; false once it has ended.
bool readInput(WaitInput& input) {
  char buf[256];
  const ssize_t n = read(input.fd, buf, sizeof buf);
  if (n < 0) return errno == EINTR || errno == EAGAIN;
  if (n == 0) return false;
  input.bytes.append(buf, size_t(n));
  return true;
}

}  // namespace

xcb_window_t nextMappedWindow(XDisplay& display, WaitInput& input) {
  xcb_connection_t* c = display.connection();
  while (!input.stop && !input.ended) {
    pollfd p[2] = {{display.fd(), POLLIN, 0}, {input.fd, POLLIN, 0}};
    if (poll(p, 2, 100) < 0) continue;  // a signal: `stop` says whether to go on
    if ((p[1].revents & (POLLIN | POLLHUP | POLLERR | POLLNVAL)) && !readInput(input))
      input.ended = true;
    while (xcb_generic_event_t* e = xcb_poll_for_event(c)) {
      const std::unique_ptr<xcb_generic_event_t, Freed<xcb_generic_event_t>> event(e);
      if ((e->response_type & 0x7F) != XCB_MAP_NOTIFY) continue;
      const auto* map = reinterpret_cast<xcb_map_notify_event_t*>(e);
      if (map->event == display.root() && !map->override_redirect) {
        // The other windows of the display are none of its business from here on.
        const uint32_t none = 0;
        xcb_change_window_attributes(c, display.root(), XCB_CW_EVENT_MASK, &none);
        xcb_flush(c);
        return map->window;
      }
    }
    if (xcb_connection_has_error(c)) return 0;
  }
  return 0;
}

}  // namespace kombalt::watch
