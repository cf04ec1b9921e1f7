// The bandwidth choices of the settings pages and the remote-setting dialog: row 0 is "No
// limited", rows 1 to 8 are 64, 128, 256, 384, 512, 768, 1024 and 2048 kbit/s.
#pragma once

inline constexpr int kBandwidthChoiceCount = 9;

// The row of a bandwidth; any value that is not one of the choices is row 0.
int BandwidthToIndex(int kbps);
// The bandwidth of a row; row 0 and rows outside the list are 0 (no limit).
int IndexToBandwidth(int index);
