// Response times in fixed bins: exact extremes, quantiles within a bin.
#include "timeline/responsehistogram.h"

#include <gtest/gtest.h>

namespace {

using namespace std::chrono_literals;
using std::chrono::nanoseconds;

// Count, minimum and maximum must be exact, while the median and p95 may be off by 1.2 percent:
// for 12 ms that is 0.144 ms.
TEST(ResponseHistogram, QuantilesComeWithinHalfABinOfTheTrueValue) {
  struct Case {
    const char* name;
    std::vector<nanoseconds> responses;
    nanoseconds median, p95;
  } const cases[] = {
      {"one response", {12ms}, 12ms, 12ms},
      {"1..100 ms", {}, 50ms, 95ms},
      {"a slow tail", {}, 5ms, 500ms},
      {"below the first bin", {0ns, 10ns, 999ns}, 999ns, 999ns},
  };
  // Taken by copy, because the table is const and two of its cases get their responses only here.
  for (Case c : cases) {
    SCOPED_TRACE(c.name);
    if (std::string(c.name) == "1..100 ms")
      for (int i = 1; i <= 100; ++i)
        c.responses.push_back(i * 1ms);
    // 90 fast and 10 slow responses put the median among the fast ones and p95 among the slow
    // ones, so a mean in place of either would fail.
    if (std::string(c.name) == "a slow tail") {
      c.responses.assign(90, 5ms);
      c.responses.insert(c.responses.end(), 10, 500ms);
    }
    ResponseHistogram histogram;
    for (nanoseconds response : c.responses)
      histogram.Add(response);
    EXPECT_EQ(histogram.Count(), c.responses.size());
    EXPECT_EQ(histogram.Min(), *std::min_element(c.responses.begin(), c.responses.end()));
    EXPECT_EQ(histogram.Max(), *std::max_element(c.responses.begin(), c.responses.end()));
    EXPECT_NEAR(double(histogram.Median().count()), double(c.median.count()),
                0.012 * double(c.median.count()));
    EXPECT_NEAR(double(histogram.P95().count()), double(c.p95.count()),
                0.012 * double(c.p95.count()));
  }
}

// Bins start at 1 us, and ten times the time is kBinsPerDecade bins further on. A time beyond the
// range must land in the last bin, not past the array.
TEST(ResponseHistogram, BinsAreLogarithmicAndBarsSpanMinToMax) {
  EXPECT_EQ(ResponseHistogram::BinOf(1us), 0);
  EXPECT_EQ(ResponseHistogram::BinOf(10us), ResponseHistogram::kBinsPerDecade);
  EXPECT_EQ(ResponseHistogram::BinOf(10000s), ResponseHistogram::kBins - 1)
      << "the last bin holds the rest";
  EXPECT_EQ(ResponseHistogram::BinLow(ResponseHistogram::BinOf(1ms)), 1ms);

  ResponseHistogram histogram;
  for (nanoseconds response : {10ms, 10ms, 11ms, 20ms, 20ms, 20ms})
    histogram.Add(response);
  // The two at 10 ms open the first bar and the three at 20 ms, the maximum itself, belong to the
  // last bar rather than one past it.
  EXPECT_EQ(histogram.Bars(10), (std::vector<std::uint64_t>{2, 1, 0, 0, 0, 0, 0, 0, 0, 3}));
  ResponseHistogram same;
  same.Add(3ms), same.Add(3ms);
  // With minimum and maximum equal the span has no width, and everything goes to the first bar.
  EXPECT_EQ(same.Bars(4), (std::vector<std::uint64_t>{2, 0, 0, 0}));
  EXPECT_EQ(ResponseHistogram().Bars(3), (std::vector<std::uint64_t>{0, 0, 0}));
}

// Without responses the text stops after the count, as there are no figures to show. Nanoseconds
// are whole, microseconds have one decimal, milliseconds and seconds three.
TEST(ResponseHistogram, SummaryTextNamesTheFigures) {
  ResponseHistogram histogram;
  EXPECT_EQ(HistogramSummaryText("Port 3", histogram), "Port 3: n 0");
  histogram.Add(1500us);
  EXPECT_EQ(HistogramSummaryText("Port 3", histogram),
            "Port 3: n 1, min 1.500 ms, median 1.500 ms, p95 1.500 ms, max 1.500 ms");
  EXPECT_EQ(DurationText(850ns), "850 ns");
  EXPECT_EQ(DurationText(12345ns), "12.3 us");
  EXPECT_EQ(DurationText(2500ms), "2.500 s");
}

}  // namespace
