// The host started from a thread other than the main thread: it must stop
// on the fatal path before any window exists.
#include <thread>

#include "main/host_main.h"

int main() {
  std::thread([] { quorvane::host_main(); }).join();
  return 0;
}
