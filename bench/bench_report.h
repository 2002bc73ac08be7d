// A console reporter that also keeps each benchmark's CPU time per iteration
// (the median when the run is repeated), so that a benchmark program can
// print ratios to its peer and figures against their aims after the run. The
// benchmarks run on one thread, so their CPU time is what they cost even on a
// machine shared with other work, where the real time also counts the waits
// for a core. Keyed by the full name without repetition suffixes, as
// "BM_Fft/2048". It colours its table only on a terminal, so that the lines a
// benchmark prints after the run reach a file or a pipe exactly as written.
#pragma once

#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <map>
#include <set>
#include <string>
#include <vector>

class RecordingReporter : public benchmark::ConsoleReporter {
 public:
  RecordingReporter() : ConsoleReporter(isatty(fileno(stdout)) ? OO_ColorTabular : OO_Tabular) {}
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& r : runs) {
      std::string name = r.run_name.function_name;
      if (!r.run_name.args.empty()) name += "/" + r.run_name.args;
      if (r.aggregate_name == "median" || (r.run_type == Run::RT_Iteration && !medians.count(name))) {
        times[name] = r.GetAdjustedCPUTime();
      }
      if (r.aggregate_name == "median") medians.insert(name);
    }
    ConsoleReporter::ReportRuns(runs);
  }
  // The time of name in the benchmark's own unit, or a negative value when
  // it did not run.
  double Time(const std::string& name) const {
    auto it = times.find(name);
    return it == times.end() ? -1.0 : it->second;
  }

 private:
  std::map<std::string, double> times;
  std::set<std::string> medians;
};

// Runs the benchmarks the command line selects through reporter.
inline void RunBenchmarks(int* argc, char** argv, RecordingReporter* reporter) {
  benchmark::Initialize(argc, argv);
  benchmark::RunSpecifiedBenchmarks(reporter);
}

// Whether an X display is named for a benchmark that needs OpenGL; without
// one the benchmark is skipped with a message saying so.
inline bool HasDisplay(benchmark::State& state) {
  if (std::getenv("DISPLAY")) return true;
  state.SkipWithError("needs an X display with OpenGL (DISPLAY is unset)");
  return false;
}

// The block a benchmark cannot run without: its growth's result, or an end
// with a message when the memory is not there.
template <class T>
T* BenchNeed(T* block) {
  if (!block) {
    std::fprintf(stderr, "benchmark: out of memory\n");
    std::exit(1);
  }
  return block;
}
