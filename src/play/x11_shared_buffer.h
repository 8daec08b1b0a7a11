#pragma once
// The play window's pixels in memory shared with a local X server (MIT-SHM), sent over an X
// connection of their own. SDL's window buffer waits for the server's answer after every
// update, which wakes the play's thread a second time each frame; here a send asks the server
// to copy the rectangles and goes on. The server's note that it has copied them is taken just
// before the pixels are written again, a retrace later, by when it has long arrived: the
// thread wakes once a frame.

#include <SDL.h>

#include <cstdint>
#include <memory>
#include <span>

namespace play {

class X11SharedBuffer {
 public:
  // The buffer for `window` at its size in pixels; nullptr when the window is not on an X
  // server on this machine that shares memory, or when its pixels are not 32 bits of
  // 0x..RRGGBB in this machine's byte order.
  static std::unique_ptr<X11SharedBuffer> open(SDL_Window* window);
  ~X11SharedBuffer();
  X11SharedBuffer(const X11SharedBuffer&) = delete;
  X11SharedBuffer& operator=(const X11SharedBuffer&) = delete;

  // Makes the buffer `width` x `height` pixels; true when it was another size, its pixels then
  // undefined. Throws std::runtime_error when the server refuses the memory.
  bool fit(int width, int height);
  // Waits until the server has copied what was sent, so that the pixels may be written again.
  // Throws std::runtime_error when the server reports an error or the connection is lost.
  void wait_copied();
  // Asks the server to copy the rectangles into the window; waits for nothing.
  void send(std::span<const SDL_Rect> rects);

  std::uint32_t* pixels() const { return pixels_; }
  int width() const { return width_; }
  int height() const { return height_; }

 private:
  struct Connection;
  explicit X11SharedBuffer(std::unique_ptr<Connection> connection);
  // Attaches a segment of `width` x `height` pixels; false when the server refuses it.
  bool attach(int width, int height);
  void detach();

  std::unique_ptr<Connection> connection_;
  std::uint32_t* pixels_ = nullptr;
  int width_ = 0;
  int height_ = 0;
  bool in_flight_ = false;  // a send whose copy the server has not yet reported
};

}  // namespace play
