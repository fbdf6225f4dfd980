#include "batch/batch_status.h"

#include <gtest/gtest.h>

namespace {

// Side-by-side devices write their own lines in slot order; a finished device's slot goes to
// the next device, whose line replaces it; a whole-text message shows until the next line.
TEST(BatchStatusStore, WorkerLinesKeepTheirSlots)
{
    BatchStatusStore status(3);
    status.DeviceProgress(7, {"a: 10", 10});
    status.DeviceProgress(8, {"b: 20", 20});
    EXPECT_EQ(status.Text(), "a: 10\r\nb: 20\r\n\r\n");
    status.DeviceProcessed(7, {});
    status.DeviceProgress(9, {"c: 1", 1});
    status.DeviceProgress(8, {"b: 30", 30});
    EXPECT_EQ(status.Text(), "c: 1\r\nb: 30\r\n\r\n");
    const uint64_t before = status.Version();
    status.Replace("Network error 27");
    EXPECT_EQ(status.Text(), "Network error 27");
    EXPECT_GT(status.Version(), before);
    status.DeviceProgress(9, {"c: 6", 6});
    EXPECT_EQ(status.Text(), "c: 6\r\nb: 30\r\n\r\n");
}

TEST(BatchStatusStore, LatestLineMode)
{
    BatchStatusStore status(0);
    status.DeviceProgress(0, {"one", -1});
    status.DeviceProgress(1, {"two", -1});
    EXPECT_EQ(status.Text(), "two");
}

}  // namespace
