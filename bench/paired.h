// SPDX-License-Identifier: MIT
// Cases measured side by side, for the goals that are ratios of two times: on a shared machine
// a busy moment then weighs on every case of the ratio alike.
#pragma once

#include <benchmark/benchmark.h>

#include <algorithm>
#include <ctime>
#include <functional>
#include <string>
#include <vector>

namespace pulsedex::bench {

struct PairedCase {
  std::string name;
  std::function<void()> run;
};

inline double ThreadCpuSeconds() {
  timespec now{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
  return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) * 1e-9;
}

inline double Median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  const size_t mid = values.size() / 2;
  return values.size() % 2 != 0 ? values[mid] : (values[mid - 1] + values[mid]) / 2;
}

// Each iteration runs every case once, in turn. Counters: "<name>_ms", the median CPU time of
// the case, and for every case after the first "<name>_ratio", the median over the iterations
// of its time divided by the first case's time in the same iteration.
inline void RunPaired(benchmark::State& state, const std::vector<PairedCase>& cases) {
  std::vector<std::vector<double>> times(cases.size());
  for (auto _ : state) {
    for (size_t i = 0; i < cases.size(); ++i) {
      const double start = ThreadCpuSeconds();
      cases[i].run();
      times[i].push_back(ThreadCpuSeconds() - start);
    }
  }
  for (size_t i = 0; i < cases.size(); ++i) {
    state.counters[cases[i].name + "_ms"] = Median(times[i]) * 1e3;
    if (i == 0) continue;
    std::vector<double> ratios;
    for (size_t k = 0; k < times[i].size(); ++k) ratios.push_back(times[i][k] / times[0][k]);
    state.counters[cases[i].name + "_ratio"] = Median(ratios);
  }
}

}  // namespace pulsedex::bench
