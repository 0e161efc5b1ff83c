// The console report of Google Benchmark followed by a summary: every frame
// figure as a multiple of the memcpy floor of its depth, and each target of
// the engine with its figure and whether it is met.
#pragma once

#include <benchmark/benchmark.h>

#include <map>
#include <string>
#include <vector>

class SummaryReporter : public benchmark::ConsoleReporter {
 public:
  explicit SummaryReporter(OutputOptions options) : benchmark::ConsoleReporter(options) {}
  void ReportRuns(const std::vector<Run>& runs) override;
  void Finalize() override;

 private:
  struct Figure {
    double ns;  // real time per iteration
    bool from_median;
  };
  std::map<std::string, Figure> figures_;
  std::map<std::string, double> allocs_;

  const Figure* find(const std::string& name) const;
  void print_ratios(std::ostream& out) const;
  void print_targets(std::ostream& out) const;
  void print_effect_floor_targets(std::ostream& out) const;
};
