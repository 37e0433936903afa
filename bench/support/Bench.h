#pragma once

// A small harness for ratio benchmarks: time the code and its reference in the
// same run, alternating, and compare medians.

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

namespace orvalo::bench {

// Seconds taken by one call of `work`.
inline double TimeOnce(const std::function<void()>& work) {
  const auto start = std::chrono::steady_clock::now();
  work();
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

inline double Median(std::vector<double> samples) {
  std::sort(samples.begin(), samples.end());
  const std::size_t n = samples.size();
  return n == 0 ? 0.0 : (n % 2 == 1 ? samples[n / 2] : (samples[n / 2 - 1] + samples[n / 2]) / 2);
}

struct Pair {
  double subjectSeconds = 0;
  double referenceSeconds = 0;
  double Ratio() const { return referenceSeconds > 0 ? subjectSeconds / referenceSeconds : 0; }
};

// Runs subject and reference `rounds` times each, alternating, after one warm-up
// call of each, and gives their medians.
inline Pair Compare(const std::function<void()>& subject, const std::function<void()>& reference,
                    int rounds) {
  subject();
  reference();
  std::vector<double> s;
  std::vector<double> r;
  for (int i = 0; i < rounds; ++i) {
    s.push_back(TimeOnce(subject));
    r.push_back(TimeOnce(reference));
  }
  return {Median(s), Median(r)};
}

// Prints one line and returns whether the ratio stays within `limit`.
inline bool Report(const std::string& name, const Pair& pair, double limit) {
  const bool ok = pair.Ratio() <= limit;
  std::printf("%-58s %9.3f ms vs %9.3f ms  ratio %.3f (limit %.2f)  %s\n", name.c_str(),
              pair.subjectSeconds * 1000, pair.referenceSeconds * 1000, pair.Ratio(), limit,
              ok ? "ok" : "OVER");
  return ok;
}

}  // namespace orvalo::bench
