// A small X client for the watcher's test: a window that shows three different frames at known
// times and then draws the last one again, unchanged; or, given "bursts N", N bursts of two
// frames 2 ms apart, 40 ms after each other; or, given "flash", a window mapped and destroyed at
// once; or, given "popup", the three frames in a window mapped after a small override-redirect
// one (a menu's), which stays; or, given "hold", a frame each time a line comes on standard input,
// until it ends. Prints, for each painting, the CLOCK_MONOTONIC microseconds before it was sent
// and after the server had done it.
#include <time.h>
#include <unistd.h>
#include <xcb/xcb.h>

#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

uint64_t micros() {
  timespec ts{};
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return uint64_t(ts.tv_sec) * 1000000 + uint64_t(ts.tv_nsec) / 1000;
}

// A round trip: every request before it has been carried out.
void sync(xcb_connection_t* c) {
  free(xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr));
}

}  // namespace

int main(int argc, char** argv) {
  const bool flash = argc > 1 && std::string(argv[1]) == "flash";
  const bool bursts = argc > 2 && std::string(argv[1]) == "bursts";
  const bool popup = argc > 1 && std::string(argv[1]) == "popup";
  const bool hold = argc > 1 && std::string(argv[1]) == "hold";
  const int count = bursts ? atoi(argv[2]) : 0;
  xcb_connection_t* c = xcb_connect(nullptr, nullptr);
  if (xcb_connection_has_error(c)) return 1;
  xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(c)).data;
  const xcb_window_t w = xcb_generate_id(c);
  const uint32_t background = screen->black_pixel;
  if (popup) {
    const xcb_window_t menu = xcb_generate_id(c);
    const uint32_t values[] = {background, 1};
    xcb_create_window(c, XCB_COPY_FROM_PARENT, menu, screen->root, 300, 300, 50, 30, 0,
                      XCB_WINDOW_CLASS_INPUT_OUTPUT, screen->root_visual,
                      XCB_CW_BACK_PIXEL | XCB_CW_OVERRIDE_REDIRECT, values);
    xcb_map_window(c, menu);
    sync(c);
  }
  xcb_create_window(c, XCB_COPY_FROM_PARENT, w, screen->root, 0, 0, 200, 120, 0,
                    XCB_WINDOW_CLASS_INPUT_OUTPUT, screen->root_visual, XCB_CW_BACK_PIXEL,
                    &background);
  xcb_map_window(c, w);
  sync(c);
  if (flash) {  // a window of someone else's that comes and goes
    xcb_destroy_window(c, w);
    sync(c);
    xcb_disconnect(c);
    return 0;
  }
  usleep(400000);  // the watcher reads the window whole meanwhile
  const xcb_gcontext_t gc = xcb_generate_id(c);
  xcb_create_gc(c, gc, w, 0, nullptr);
  const auto paint = [&](uint32_t colour) {
    const uint64_t before = micros();
    xcb_change_gc(c, gc, XCB_GC_FOREGROUND, &colour);
    const xcb_rectangle_t all{0, 0, 200, 120};
    xcb_poly_fill_rectangle(c, w, gc, 1, &all);
    sync(c);
    printf("%" PRIu64 " %" PRIu64 " %06x\n", before, micros(), colour);
    fflush(stdout);
  };
  if (hold) {
    const uint32_t cycle[] = {0xFF0000, 0x00FF00, 0x0000FF};
    char line[64];
    for (int k = 0; fgets(line, sizeof line, stdin); ++k) paint(cycle[k % 3]);
  } else if (bursts) {
    // Each frame differs from the one before it: red, green, blue, red, ...
    const uint32_t cycle[] = {0xFF0000, 0x00FF00, 0x0000FF};
    for (int k = 0; k < 2 * count; ++k) {
      paint(cycle[k % 3]);
      usleep(k % 2 == 0 ? 2000 : 40000);
    }
  } else {
    for (uint32_t colour : {0xFF0000u, 0x00FF00u, 0x0000FFu, 0x0000FFu}) {
      paint(colour);
      usleep(150000);
    }
  }
  usleep(300000);
  xcb_disconnect(c);
  return 0;
}
