// Reader of prepared whiteboard files (.gwb, .kgp): magic, a header that may carry a title,
// two corners and a list of (type, length, object record) entries.
#pragma once

#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "whiteboard/CGraph.h"

inline constexpr DWORD kGraphFileMagic = 0x1979A315;
inline constexpr DWORD kGraphFileTitleTag = 0x00EFA001;
inline constexpr int kGraphFileTitleBytes = 32;
// Files larger than this are not read.
inline constexpr std::size_t kMaxGraphFileBytes = 64u * 1024 * 1024;

struct GraphFileContent {
    GraphPoint firstCorner;
    GraphPoint secondCorner;
    // The objects of the entries, ids (i, i) by entry index. Entries of a type a file may not
    // hold, and entries whose record does not hold together, make no object.
    std::vector<std::unique_ptr<CGraph>> children;
    // Entries announced (0: the file adds nothing).
    DWORD entryCount = 0;
};

// nullopt when the data is not a whole whiteboard file: wrong magic, a header or an entry
// that runs past the end, a count larger than the file could hold.
std::optional<GraphFileContent> ReadGraphFile(std::span<const BYTE> data, DWORD page,
                                              QWidget* owner);
// The title of the header (up to its first zero byte); nullopt when the header is 4 bytes or
// shorter, lacks the tag or the file is not a whiteboard file.
std::optional<std::string> ReadGraphFileTitle(std::span<const BYTE> data);
