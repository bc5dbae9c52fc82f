#pragma once
// Real key events through the X server (the XTest extension), sent from the
// bench's driver thread on a connection of its own, so that a busy GTK main
// thread delays their handling but never their sending.
#include <string>

namespace host_page {

class XInput {
 public:
  // Before any other use of Xlib in the process (GTK's included): the
  // driver's connection lives on another thread than GTK's.
  static void prepare_threads();

  // Opens the display named by DISPLAY and loads libXtst (shipped with
  // xdotool); nothing on failure, with the reason in `error`.
  bool open(std::string& error);
  ~XInput();

  // Gives the keyboard focus to the X window `xid` and raises it.
  void focus(unsigned long xid);
  // Presses and releases the key of `keysym` (an X keysym such as XK_a),
  // flushed to the server before it returns.
  void tap(unsigned long keysym);

 private:
  void* display_ = nullptr;
  void* library_ = nullptr;
  int (*fake_key_)(void*, unsigned int, int, unsigned long) = nullptr;
};

}  // namespace host_page
