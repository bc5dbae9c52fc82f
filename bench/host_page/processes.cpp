/*
 * Walks /proc once and makes one ProcessEntry for each directory whose name is all digits. The pid
 * comes from that name, and the parent and command name come from the directory's stat line. A
 * process whose stat cannot be read or parsed is skipped. An iteration error ends the walk and
 * returns what was collected so far.
 */
#include "processes.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>

std::vector<ProcessEntry> list_processes() {
  std::vector<ProcessEntry> processes;
  std::error_code error;
  for (std::filesystem::directory_iterator each("/proc", error), end; !error && each != end;
       each.increment(error)) {
    const std::string name = each->path().filename().string();
    if (name.empty() || name.find_first_not_of("0123456789") != std::string::npos) continue;
    std::ifstream stat(each->path() / "stat");
    std::string line;
    if (!std::getline(stat, line)) continue;
    // "pid (name) state parent ...": the name may itself hold parentheses.
    const auto open = line.find('('), close = line.rfind(')');
    if (open == std::string::npos || close == std::string::npos || close + 4 > line.size()) continue;
    // The parent starts four characters after the last ')', past ") " and the one-letter state and
    // its space. For "42 (a) b) S 7 ..." the name is "a) b" and the parent is 7.
    processes.push_back({static_cast<pid_t>(std::atol(name.c_str())),
                         static_cast<pid_t>(std::atol(line.c_str() + close + 4)),
                         line.substr(open + 1, close - open - 1)});
  }
  return processes;
}
