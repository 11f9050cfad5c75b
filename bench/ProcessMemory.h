// SPDX-License-Identifier: MIT
// The memory of the program with the processes it started (the browser engine's), as the
// kernel counts it: the proportional set size, each shared page divided among the
// processes that map it, so that the sum counts every page once.
#pragma once

#include <sys/types.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <dirent.h>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace tintora::bench {

// The parent of a process, from /proc/<pid>/stat; 0 when it is gone.
inline pid_t ParentOf(pid_t pid) {
  std::ifstream f("/proc/" + std::to_string(pid) + "/stat");
  std::string stat;
  std::getline(f, stat);
  const std::size_t close = stat.rfind(')'); // the name may hold spaces and parentheses
  if (close == std::string::npos) return 0;
  std::istringstream rest(stat.substr(close + 1));
  std::string state;
  pid_t parent = 0;
  rest >> state >> parent;
  return parent;
}

// root and every process descended from it.
inline std::vector<pid_t> ProcessTree(pid_t root) {
  std::vector<pid_t> all, tree{root};
  if (DIR *proc = ::opendir("/proc")) {
    while (const dirent *e = ::readdir(proc))
      if (const pid_t pid = static_cast<pid_t>(std::atoi(e->d_name)); pid > 0) all.push_back(pid);
    ::closedir(proc);
  }
  for (std::size_t i = 0; i < tree.size(); ++i)
    for (const pid_t pid : all)
      if (ParentOf(pid) == tree[i]) tree.push_back(pid);
  return tree;
}

// The proportional set size of one process in MiB; 0 when it is gone.
inline double PssMiB(pid_t pid) {
  std::ifstream f("/proc/" + std::to_string(pid) + "/smaps_rollup");
  for (std::string line; std::getline(f, line);)
    if (line.rfind("Pss:", 0) == 0) return std::atof(line.c_str() + 4) / 1024;
  return 0;
}

// The same summed over root's tree.
inline double TreePssMiB(pid_t root) {
  double sum = 0;
  for (const pid_t pid : ProcessTree(root))
    sum += PssMiB(pid);
  return sum;
}

// The highest TreePssMiB(root), sampled on a thread of its own every intervalMs from its
// construction until Stop().
class PeakSampler {
public:
  PeakSampler(pid_t root, int intervalMs)
      : thread_([this, root, intervalMs] {
          while (!stop_) {
            const double now = TreePssMiB(root);
            if (now > peak_) peak_ = now;
            std::this_thread::sleep_for(std::chrono::milliseconds(intervalMs));
          }
        }) {}
  ~PeakSampler() { Stop(); }
  PeakSampler(const PeakSampler &) = delete;
  PeakSampler &operator=(const PeakSampler &) = delete;

  // Ends the sampling and gives the highest sample.
  double Stop() {
    stop_ = true;
    if (thread_.joinable()) thread_.join();
    return peak_;
  }

private:
  std::atomic<bool> stop_{false};
  std::atomic<double> peak_{0};
  std::thread thread_;
};

} // namespace tintora::bench
