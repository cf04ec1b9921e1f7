// For the benchmarks built on Google Benchmark: a console reporter that also keeps each run's
// time per iteration (the least over repetitions), so that the program can print each figure
// beside its reference and target in one line after the table (bench_report.h).
#pragma once

#include <benchmark/benchmark.h>

#include <map>
#include <string>
#include <vector>

namespace benchrep {

class TimesReporter : public benchmark::ConsoleReporter {
  public:
    void ReportRuns(const std::vector<Run>& runs) override {
        ConsoleReporter::ReportRuns(runs);
        for (const Run& r : runs) {
            if (r.run_type != Run::RT_Iteration || r.iterations <= 0 || r.error_occurred) continue;
            const double n = static_cast<double>(r.iterations);
            Keep(real_, r.benchmark_name(), r.real_accumulated_time / n * 1e3);
            Keep(cpu_, r.benchmark_name(), r.cpu_accumulated_time / n * 1e3);
        }
    }
    // Milliseconds per iteration of the run named name (as the table shows it); -1 when it
    // did not run.
    double RealMs(const std::string& name) const { return Find(real_, name); }
    double CpuMs(const std::string& name) const { return Find(cpu_, name); }

  private:
    static void Keep(std::map<std::string, double>& m, const std::string& name, double ms) {
        auto it = m.find(name);
        if (it == m.end() || ms < it->second) m[name] = ms;
    }
    static double Find(const std::map<std::string, double>& m, const std::string& name) {
        const auto it = m.find(name);
        return it == m.end() ? -1 : it->second;
    }
    std::map<std::string, double> real_;
    std::map<std::string, double> cpu_;
};

}  // namespace benchrep
