#pragma once
// The processes of the machine as /proc shows them at one moment.
#include <string>
#include <sys/types.h>
#include <vector>

struct ProcessEntry {
  pid_t pid = 0;
  pid_t parent = 0;
  std::string name;
};

// Processes come and go while /proc is read: one that vanished is left out.
std::vector<ProcessEntry> list_processes();
