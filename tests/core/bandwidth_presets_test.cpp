// The bandwidth rows of the settings pages and the remote-setting dialog.
#include <gtest/gtest.h>

#include "config/BandwidthPresets.h"

TEST(BandwidthPresets, RowsAndBandwidthsMapBothWays) {
    const int kbps[] = {0, 64, 128, 256, 384, 512, 768, 1024, 2048};
    for (int row = 0; row < static_cast<int>(kBandwidthChoiceCount); ++row) {
        EXPECT_EQ(IndexToBandwidth(row), kbps[row]) << row;
        EXPECT_EQ(BandwidthToIndex(kbps[row]), row) << row;
    }
    for (int other : {-64, 1, 56, 100, 784, 4096})
        EXPECT_EQ(BandwidthToIndex(other), 0) << other;
    for (int row : {-1, 9, 100})
        EXPECT_EQ(IndexToBandwidth(row), 0) << row;
}
