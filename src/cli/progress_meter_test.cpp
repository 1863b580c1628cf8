/*
 * Checks the text of the progress line and when it is redrawn. Times are passed in and the output
 * goes to a string stream; StartTicking is never called, so the calls alone decide what is drawn
 * and no test has to wait.
 */
#include "cli/progress_meter.h"

#include <gtest/gtest.h>

#include <sstream>

namespace {

using std::chrono::seconds;

TEST(ProgressMeterTest, LineShowsDoneOfTotalThroughputElapsedAndEstimate) {
    constexpr std::uint64_t kMiB = 1024 * 1024;
    const struct {
        std::size_t files;
        std::uint64_t bytes;
        bool complete;
        double elapsed;
        const char* expected;
    } kCases[] = {
        {0, 0, true, 0, "0/10 files, 0.0/40.0 MiB, 0.0 MiB/s, 0:00 elapsed, ? left"},
        {5, 10 * kMiB, true, 2, "5/10 files, 10.0/40.0 MiB, 5.0 MiB/s, 0:02 elapsed, 0:06 left"},
        // Empty files so far: the estimate goes by files.
        {5, 0, true, 10, "5/10 files, 0.0/40.0 MiB, 0.0 MiB/s, 0:10 elapsed, 0:10 left"},
        {10, 40 * kMiB, true, 3725,
         "10/10 files, 40.0/40.0 MiB, 0.0 MiB/s, 1:02:05 elapsed, 0:00 left"},
        // The walk is still finding files: no estimate yet.
        {5, 10 * kMiB, false, 2, "5/10+ files, 10.0/40.0+ MiB, 5.0 MiB/s, 0:02 elapsed, ? left"},
    };
    for (const auto& c : kCases) {
        // The totals are fixed at 10 files and 40 MiB. In the second case a quarter is done after
        // 2 seconds, which leaves 6; 3725 seconds pass the hour and print as 1:02:05.
        EXPECT_EQ(FormatProgress(c.files, 10, c.bytes, 40 * kMiB, c.complete,
                                 std::chrono::duration<double>(c.elapsed)),
                  c.expected);
    }
}

TEST(ProgressMeterTest, LineIsRewrittenInPlaceAtMostFourTimesASecond) {
    std::ostringstream output;
    // An arbitrary fixed point, since the meter uses only differences between times.
    const auto start = CProgressMeter::Clock::time_point{} + seconds(100);
    CProgressMeter meter(output, start);
    meter.SetTotals(2, 0, true);
    EXPECT_EQ(output.str(), "");
    meter.Update(0, 0, start);
    // Comes 100 ms after the first line, less than the 250 ms interval, so the output must stay as
    // it was.
    meter.Update(1, 0, start + std::chrono::milliseconds(100));
    const std::string first = "\r0/2 files, 0.0/0.0 MiB, 0.0 MiB/s, 0:00 elapsed, ? left";
    EXPECT_EQ(output.str(), first);
    // Now 300 ms have passed since the last drawn line. One of two empty files in 0.3 seconds
    // leaves an estimate of 0.3 seconds, which rounds to 0:00.
    meter.Update(1, 0, start + std::chrono::milliseconds(300));
    const std::string second = "\r1/2 files, 0.0/0.0 MiB, 0.0 MiB/s, 0:00 elapsed, 0:00 left";
    EXPECT_EQ(output.str(), first + second);
    meter.Finish(2, 0, start + seconds(1));
    EXPECT_EQ(output.str(),
              first + second + "\r2/2 files, 0.0/0.0 MiB, 0.0 MiB/s, 0:01 elapsed, 0:00 left\n");
}

TEST(ProgressMeterTest, WithACacheTheLineEndsWithTheFilesFromIt) {
    std::ostringstream output;
    const auto start = CProgressMeter::Clock::time_point{} + seconds(100);
    CProgressMeter meter(output, start);
    meter.SetTotals(3, 0, true);
    // A count of zero still adds the ending, as the meter tells zero from never set.
    meter.SetFromCache(0);
    meter.Update(1, 0, start);
    meter.SetFromCache(2);
    meter.Finish(3, 0, start + seconds(1));
    EXPECT_EQ(output.str(),
              "\r1/3 files, 0.0/0.0 MiB, 0.0 MiB/s, 0:00 elapsed, 0:00 left; 0 from the cache"
              "\r3/3 files, 0.0/0.0 MiB, 0.0 MiB/s, 0:01 elapsed, 0:00 left; 2 from the cache\n");
}

// The line never reaches the terminal's last column, whatever width it has when it is drawn,
// and blanking a longer line before it never wraps either.
TEST(ProgressMeterTest, LinesAreCutToTheTerminalsWidthAsItIsWhenDrawn) {
    std::ostringstream output;
    const auto start = CProgressMeter::Clock::time_point{} + seconds(100);
    // Captured by reference below, so the width can change between two draws; 0 leaves the line
    // whole.
    std::size_t columns = 0;
    CProgressMeter meter(output, start, [&] { return columns; });
    meter.SetTotals(2, 0, true);
    meter.Update(0, 0, start);
    const std::string whole = "\r0/2 files, 0.0/0.0 MiB, 0.0 MiB/s, 0:00 elapsed, ? left";
    EXPECT_EQ(output.str(), whole);
    // Leaves room for 19 characters, exactly up to the space after the byte counts.
    columns = 20;
    meter.Update(1, 0, start + seconds(1));
    EXPECT_EQ(output.str(), whole + "\r1/2 files, 0.0/0.0 ");
    // The room is now 11. The 19 characters shown before count as 11 too, so no blanks are written
    // before the newline.
    columns = 12;
    meter.Finish(2, 0, start + seconds(2));
    EXPECT_EQ(output.str(), whole + "\r1/2 files, 0.0/0.0 " + "\r2/2 files, \n");
}

}  // namespace
