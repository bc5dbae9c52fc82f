/*
 * Sends keys through the X server. open loads libXtst at run time, resolves XTestFakeKeyEvent and
 * opens a display connection of its own. focus and tap then use that connection and that function
 * pointer, so open must have succeeded before either is called. The destructor closes whatever
 * open managed to set up.
 */
#include "x_input.h"

#include <X11/Xlib.h>
#include <dlfcn.h>

namespace host_page {
namespace {

Display* as_display(void* display) { return static_cast<Display*>(display); }

}  // namespace

void XInput::prepare_threads() { XInitThreads(); }

bool XInput::open(std::string& error) {
  // The library without its development package: only the one stable entry
  // point is needed.
  library_ = dlopen("libXtst.so.6", RTLD_NOW | RTLD_LOCAL);
  if (!library_) {
    error = std::string("cannot load libXtst.so.6 (package libxtst6): ") + dlerror();
    return false;
  }
  fake_key_ = reinterpret_cast<int (*)(void*, unsigned int, int, unsigned long)>(
      dlsym(library_, "XTestFakeKeyEvent"));
  if (!fake_key_) {
    error = "libXtst.so.6 has no XTestFakeKeyEvent";
    return false;
  }
  display_ = XOpenDisplay(nullptr);
  // On this failure the library stays loaded; the destructor unloads it.
  if (!display_) {
    error = "cannot open the X display (is DISPLAY set?)";
    return false;
  }
  return true;
}

XInput::~XInput() {
  if (display_) XCloseDisplay(as_display(display_));
  if (library_) dlclose(library_);
}

void XInput::focus(unsigned long xid) {
  Display* display = as_display(display_);
  XRaiseWindow(display, xid);
  XSetInputFocus(display, xid, RevertToParent, CurrentTime);
  XSync(display, False);
}

void XInput::tap(unsigned long keysym) {
  Display* display = as_display(display_);
  const unsigned int code = XKeysymToKeycode(display, keysym);
  // True presses the key and False releases it. CurrentTime, which is zero, is passed as the
  // delay, so neither event waits.
  fake_key_(display_, code, True, CurrentTime);
  fake_key_(display_, code, False, CurrentTime);
  XFlush(display);
}

}  // namespace host_page
