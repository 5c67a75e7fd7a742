/*
 * Sorts each response time into a bin by its logarithm, then works out quantiles and bars from the
 * bin counts alone. Quantile and Bars walk the bins from the lowest up and let Middle stand for
 * what a bin holds, kept within the exact min and max. BinOf, BinLow and Middle share one scale
 * that starts at kLowestNs, so they must change together. The text functions at the end turn the
 * results into a line for people.
 */
#include "timeline/responsehistogram.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace {

using std::chrono::nanoseconds;

constexpr double kLowestNs = 1000;  // 1 us: the lower edge of bin 0

double Middle(int bin) {
  return kLowestNs * std::pow(10.0, (bin + 0.5) / ResponseHistogram::kBinsPerDecade);
}

}  // namespace

int ResponseHistogram::BinOf(nanoseconds response) {
  const double ns = double(response.count());
  if (ns <= kLowestNs) return 0;
  // The 1e-9 keeps a time exactly on an edge from slipping into the bin below when the logarithm
  // rounds down: 10 us gives log10(10) * 100 = 100, so bin 100.
  const int bin = int(std::floor(std::log10(ns / kLowestNs) * kBinsPerDecade + 1e-9));
  return std::clamp(bin, 0, kBins - 1);
}

nanoseconds ResponseHistogram::BinLow(int bin) {
  return nanoseconds(std::llround(kLowestNs * std::pow(10.0, double(bin) / kBinsPerDecade)));
}

void ResponseHistogram::Add(nanoseconds response) {
  response = std::max(response, nanoseconds(0));
  ++bins_[std::size_t(BinOf(response))];
  // count_ is raised only after both extremes are set, since a count of 0 marks the first
  // response, which becomes min and max itself.
  min_ = count_ ? std::min(min_, response) : response;
  max_ = count_ ? std::max(max_, response) : response;
  ++count_;
}

nanoseconds ResponseHistogram::Quantile(double q) const {
  if (count_ == 0) return nanoseconds(0);
  // The rank of the response at q, counting from 1.
  const auto rank =
      std::uint64_t(std::max(1.0, std::ceil(std::clamp(q, 0.0, 1.0) * double(count_))));
  std::uint64_t seen = 0;
  for (int bin = 0; bin < kBins; ++bin) {
    seen += bins_[std::size_t(bin)];
    if (seen >= rank) return std::clamp(nanoseconds(std::llround(Middle(bin))), min_, max_);
  }
  return max_;
}

std::vector<std::uint64_t> ResponseHistogram::Bars(int bars) const {
  bars = std::max(1, bars);
  std::vector<std::uint64_t> out(std::size_t(bars), 0);
  if (count_ == 0) return out;
  const double low = double(min_.count()), span = double((max_ - min_).count());
  for (int bin = 0; bin < kBins; ++bin) {
    if (!bins_[std::size_t(bin)]) continue;
    const double middle = std::clamp(Middle(bin), low, low + span);
    // The largest response would land on `bars` itself, one past the end, hence the min.
    const int bar = span > 0 ? std::min(bars - 1, int((middle - low) / span * bars)) : 0;
    out[std::size_t(bar)] += bins_[std::size_t(bin)];
  }
  return out;
}

std::string DurationText(nanoseconds duration) {
  const double ns = double(duration.count());
  char text[32];
  if (std::abs(ns) < 1e3)
    std::snprintf(text, sizeof text, "%.0f ns", ns);
  else if (std::abs(ns) < 1e6)
    std::snprintf(text, sizeof text, "%.1f us", ns / 1e3);
  else if (std::abs(ns) < 1e9)
    std::snprintf(text, sizeof text, "%.3f ms", ns / 1e6);
  else
    std::snprintf(text, sizeof text, "%.3f s", ns / 1e9);
  return text;
}

std::string HistogramSummaryText(const std::string& name, const ResponseHistogram& histogram) {
  std::string text = name + ": n " + std::to_string(histogram.Count());
  if (histogram.Count() == 0) return text;
  return text + ", min " + DurationText(histogram.Min()) + ", median " +
         DurationText(histogram.Median()) + ", p95 " + DurationText(histogram.P95()) + ", max " +
         DurationText(histogram.Max());
}
