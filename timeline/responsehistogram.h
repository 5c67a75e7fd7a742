#pragma once
// Response times counted in fine logarithmic bins (kBinsPerDecade a decade,
// from 1 us to 10^4 s): memory stays fixed however many responses come.
// Min and max are exact; the median and p95 are read from the bins, to
// within half a bin (about 1.2 %).

#include <array>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

class ResponseHistogram {
 public:
  static constexpr int kBinsPerDecade = 100;
  static constexpr int kDecades = 10;
  static constexpr int kBins = kBinsPerDecade * kDecades;

  void Add(std::chrono::nanoseconds response);
  void Clear() { *this = ResponseHistogram(); }

  std::uint64_t Count() const { return count_; }
  std::chrono::nanoseconds Min() const { return min_; }
  std::chrono::nanoseconds Max() const { return max_; }
  // The response at quantile q (0..1): the middle of the bin it falls in,
  // kept within [Min(), Max()]; 0 while empty.
  std::chrono::nanoseconds Quantile(double q) const;
  std::chrono::nanoseconds Median() const { return Quantile(0.5); }
  std::chrono::nanoseconds P95() const { return Quantile(0.95); }

  // The bin a response falls in, and the lower edge of a bin.
  static int BinOf(std::chrono::nanoseconds response);
  static std::chrono::nanoseconds BinLow(int bin);

  // The responses in `bars` equal bars between Min() and Max() (one bar
  // when they are equal); each fine bin goes to the bar its middle lies in.
  std::vector<std::uint64_t> Bars(int bars) const;

 private:
  std::array<std::uint32_t, kBins> bins_{};
  std::uint64_t count_ = 0;
  std::chrono::nanoseconds min_{0};
  std::chrono::nanoseconds max_{0};
};

// "12.345 ms", "850 us", "1.250 s": a response time for people.
std::string DurationText(std::chrono::nanoseconds duration);
// "<name>: n 120, min 1.000 ms, median ..., p95 ..., max ...".
std::string HistogramSummaryText(const std::string& name, const ResponseHistogram& histogram);
