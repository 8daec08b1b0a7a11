#include "play/x11_shared_buffer.h"

#include <fmt/format.h>
#include <sys/ipc.h>
#include <sys/shm.h>
#include <xcb/shm.h>
#include <xcb/xcb.h>

#include <algorithm>
#include <bit>
#include <cstdlib>
#include <stdexcept>
#include <string_view>

// Last: Xlib's macros (None, Bool, Status) would clash with the names above.
#include <SDL_syswm.h>

namespace play {
namespace {

// xcb's replies, errors and events are the caller's, to free().
struct Free {
  void operator()(void* p) const { std::free(p); }
};
template <typename T>
using Owned = std::unique_ptr<T, Free>;

[[noreturn]] void cannot_draw(const std::string& why) {
  throw std::runtime_error("cannot draw into the window: " + why);
}

// The pixmap format of `depth`: 32 bits a pixel, rows whole words, is what the buffer holds.
bool whole_words(const xcb_setup_t* setup, std::uint8_t depth) {
  for (auto it = xcb_setup_pixmap_formats_iterator(setup); it.rem > 0; xcb_format_next(&it)) {
    if (it.data->depth == depth)
      return it.data->bits_per_pixel == 32 && it.data->scanline_pad == 32;
  }
  return false;
}

// The visual `id`: red, green and blue where 0x..RRGGBB has them. SDL gives its windows a
// direct-colour visual where there is one, with ramps that leave each channel as it is: its
// own window buffer holds such pixels too.
bool rgb_visual(const xcb_setup_t* setup, xcb_visualid_t id) {
  for (auto screen = xcb_setup_roots_iterator(setup); screen.rem > 0; xcb_screen_next(&screen)) {
    for (auto depth = xcb_screen_allowed_depths_iterator(screen.data); depth.rem > 0;
         xcb_depth_next(&depth)) {
      for (auto visual = xcb_depth_visuals_iterator(depth.data); visual.rem > 0;
           xcb_visualtype_next(&visual)) {
        const xcb_visualtype_t& v = *visual.data;
        if (v.visual_id != id) continue;
        return (v._class == XCB_VISUAL_CLASS_TRUE_COLOR ||
                v._class == XCB_VISUAL_CLASS_DIRECT_COLOR) &&
               v.red_mask == 0xFF0000 && v.green_mask == 0xFF00 && v.blue_mask == 0xFF;
      }
    }
  }
  return false;
}

}  // namespace

struct X11SharedBuffer::Connection {
  xcb_connection_t* c = nullptr;
  xcb_window_t window = 0;
  xcb_gcontext_t gc = 0;
  std::uint8_t depth = 0;
  std::uint8_t completion = 0;  // the event type of a finished copy
  xcb_shm_seg_t segment = 0;

  Connection() = default;
  Connection(const Connection&) = delete;
  Connection& operator=(const Connection&) = delete;
  // The server lets go of the segment and the context when the connection closes.
  ~Connection() {
    if (c != nullptr) xcb_disconnect(c);
  }
};

X11SharedBuffer::X11SharedBuffer(std::unique_ptr<Connection> connection)
    : connection_(std::move(connection)) {}

X11SharedBuffer::~X11SharedBuffer() {
  if (pixels_ != nullptr) shmdt(pixels_);
}

std::unique_ptr<X11SharedBuffer> X11SharedBuffer::open(SDL_Window* window) {
  SDL_SysWMinfo info;
  SDL_VERSION(&info.version);
  if (SDL_GetWindowWMInfo(window, &info) != SDL_TRUE || info.subsystem != SDL_SYSWM_X11) {
    return nullptr;
  }
  // Only a server on this machine shares its memory: a display named by a host may be another
  // machine's, where the same segment number is someone else's memory.
  const char* name = DisplayString(info.info.x11.display);
  if (name == nullptr) return nullptr;
  const std::string_view display(name);
  if (!display.starts_with(':') && !display.starts_with("unix:")) return nullptr;

  auto x = std::make_unique<Connection>();
  x->c = xcb_connect(name, nullptr);
  if (xcb_connection_has_error(x->c) != 0) return nullptr;
  const xcb_query_extension_reply_t* shm = xcb_get_extension_data(x->c, &xcb_shm_id);
  if (shm == nullptr || shm->present == 0) return nullptr;
  x->completion = static_cast<std::uint8_t>(shm->first_event + XCB_SHM_COMPLETION);
  x->window = static_cast<xcb_window_t>(info.info.x11.window);

  const Owned<xcb_get_geometry_reply_t> geometry(
      xcb_get_geometry_reply(x->c, xcb_get_geometry(x->c, x->window), nullptr));
  const Owned<xcb_get_window_attributes_reply_t> attributes(
      xcb_get_window_attributes_reply(x->c, xcb_get_window_attributes(x->c, x->window), nullptr));
  if (!geometry || !attributes) return nullptr;
  const xcb_setup_t* setup = xcb_get_setup(x->c);
  // The buffer is written a 32-bit pixel at a time, in this machine's byte order.
  const auto native = std::endian::native == std::endian::little ? XCB_IMAGE_ORDER_LSB_FIRST
                                                                 : XCB_IMAGE_ORDER_MSB_FIRST;
  if (setup->image_byte_order != native || !whole_words(setup, geometry->depth) ||
      !rgb_visual(setup, attributes->visual)) {
    return nullptr;
  }
  x->depth = geometry->depth;
  x->gc = xcb_generate_id(x->c);
  const std::uint32_t no_exposures = 0;
  xcb_create_gc(x->c, x->gc, x->window, XCB_GC_GRAPHICS_EXPOSURES, &no_exposures);

  std::unique_ptr<X11SharedBuffer> buffer(new X11SharedBuffer(std::move(x)));
  int width = 0;
  int height = 0;
  SDL_GetWindowSizeInPixels(window, &width, &height);
  if (!buffer->attach(std::max(width, 1), std::max(height, 1))) return nullptr;
  return buffer;
}

bool X11SharedBuffer::attach(int width, int height) {
  Connection& x = *connection_;
  const std::size_t bytes = 4 * static_cast<std::size_t>(width) * static_cast<std::size_t>(height);
  const int id = shmget(IPC_PRIVATE, bytes, IPC_CREAT | 0600);
  if (id < 0) return false;
  void* memory = shmat(id, nullptr, 0);
  if (memory == reinterpret_cast<void*>(-1)) {
    shmctl(id, IPC_RMID, nullptr);
    return false;
  }
  const xcb_shm_seg_t segment = xcb_generate_id(x.c);
  // The server only reads it.
  const Owned<xcb_generic_error_t> error(xcb_request_check(
      x.c, xcb_shm_attach_checked(x.c, segment, static_cast<std::uint32_t>(id), 1)));
  // Removed once both sides let go of it, even when this process dies first.
  shmctl(id, IPC_RMID, nullptr);
  if (error) {
    shmdt(memory);
    return false;
  }
  x.segment = segment;
  pixels_ = static_cast<std::uint32_t*>(memory);
  width_ = width;
  height_ = height;
  return true;
}

void X11SharedBuffer::detach() {
  if (pixels_ == nullptr) return;
  xcb_shm_detach(connection_->c, connection_->segment);
  shmdt(pixels_);
  pixels_ = nullptr;
  width_ = 0;
  height_ = 0;
}

bool X11SharedBuffer::fit(int width, int height) {
  width = std::max(width, 1);
  height = std::max(height, 1);
  if (width == width_ && height == height_) return false;
  wait_copied();
  detach();
  if (!attach(width, height)) {
    cannot_draw(fmt::format("the X server shares no memory for {}x{} pixels", width, height));
  }
  return true;
}

void X11SharedBuffer::wait_copied() {
  Connection& x = *connection_;
  while (in_flight_) {
    // The report has nearly always come by now: one read takes it, with no wait.
    Owned<xcb_generic_event_t> event(xcb_poll_for_event(x.c));
    if (!event) event.reset(xcb_wait_for_event(x.c));
    if (!event) {
      in_flight_ = false;
      cannot_draw("the connection to the X server was lost");
    }
    if (event->response_type == 0) {
      in_flight_ = false;
      const auto* error = reinterpret_cast<const xcb_generic_error_t*>(event.get());
      cannot_draw(fmt::format("the X server reports error {}", error->error_code));
    }
    if ((event->response_type & 0x7F) == x.completion) in_flight_ = false;
  }
}

void X11SharedBuffer::send(std::span<const SDL_Rect> rects) {
  Connection& x = *connection_;
  std::size_t left = rects.size();
  for (const SDL_Rect& r : rects) {
    // The server reports the last copy; the ones before it are done by then.
    const std::uint8_t report = --left == 0 ? 1 : 0;
    xcb_shm_put_image(x.c, x.window, x.gc, static_cast<std::uint16_t>(width_),
                      static_cast<std::uint16_t>(height_), static_cast<std::uint16_t>(r.x),
                      static_cast<std::uint16_t>(r.y), static_cast<std::uint16_t>(r.w),
                      static_cast<std::uint16_t>(r.h), static_cast<std::int16_t>(r.x),
                      static_cast<std::int16_t>(r.y), x.depth, XCB_IMAGE_FORMAT_Z_PIXMAP, report,
                      x.segment, 0);
  }
  if (rects.empty()) return;
  in_flight_ = true;
  xcb_flush(x.c);
}

}  // namespace play
