// How long DownloadFile waits for a server before it gives up (defined with DownloadFile).
// Process-wide; tests shorten it.
#pragma once

namespace bmnet {

constexpr int kDefaultDownloadConnectMs = 15000;
// A download that receives next to nothing for this long (plus the few seconds over which
// the speed is averaged) fails.
constexpr int kDefaultDownloadStallSeconds = 30;

// Process-wide; applies to downloads started afterwards. Values below 1 become 1.
void SetDownloadTimeouts(int connectMs, int stallSeconds);

}  // namespace bmnet
