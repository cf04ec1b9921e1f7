// The test-paper file (.kqz) and the vote file (.vot), read and written whole.
//
// .kqz: "Kelvan2.0\0" (10), "Kelvandrium\0" (12), title (256, NUL-padded), u32 n, n x u16
//       answer word, u32 minutes; when a document is attached: its bare file name (128,
//       NUL-padded), u32 size, the document's bytes.
// .vot: the two markers, question (256), choices A-E (5 x 128), u8 flag, u8 single, u8 key
//       (921 bytes; a file that ends before the key reads key 0, bytes after the key are
//       not read).
// Markers are compared without regard to case. Numbers are little-endian.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "base/BaseTypes.h"
#include "quiz/QuizMessages.h"

namespace quiz {

inline constexpr char kVersionMarker[] = "Kelvan2.0";
inline constexpr char kEditionMarker[] = "Kelvandrium";
inline constexpr std::size_t kVersionField = 10;
inline constexpr std::size_t kEditionField = 12;
inline constexpr std::size_t kTitleField = 256;
inline constexpr std::size_t kChoiceField = 128;
inline constexpr std::size_t kDocNameField = 128;
inline constexpr std::size_t kVoteFileSize = 921;
// A vote file may carry more after its fields (another writer's additions): it is read up to
// this size, its fields from the head; a larger file is refused unread.
inline constexpr std::size_t kMaxVoteFileBytes = 64 * 1024;

struct TestPaper {
    std::string title;
    std::vector<WORD> words;  // answer words: key letters, delete mark, score << 8
    DWORD minutes = 10;
    // Attached document: its bare name and, when read from a file, its bytes.
    std::string documentName;
    std::vector<BYTE> document;
    bool hasDocument = false;
};

enum class FileError { kNone, kOpen, kFormat };

struct PaperRead {
    FileError error = FileError::kNone;
    TestPaper paper;
};

// The document's name as the paper carries it, when it is a bare file name (no folder
// separators, not "." or "..", not empty); nullopt otherwise.
std::optional<std::string> SafeDocumentName(std::string_view name);

std::vector<BYTE> WritePaperBytes(const TestPaper& paper);
// A head that is short or carries other markers gives kFormat; a question list shorter than
// its count keeps the words read; the document is bounded by the file.
PaperRead ReadPaperBytes(std::span<const BYTE> bytes);

std::vector<BYTE> WriteVoteBytes(const QuizContent& vote);
std::optional<QuizContent> ReadVoteBytes(std::span<const BYTE> bytes);

// Whole-file helpers. Reading refuses files larger than maxBytes.
std::optional<std::vector<BYTE>> ReadWholeFile(const std::filesystem::path& path,
                                               std::uintmax_t maxBytes);
bool WriteWholeFile(const std::filesystem::path& path, std::span<const BYTE> bytes);

// Writes a received paper's document into folder under its safe name (never executable);
// the written path, or nullopt when the name is not safe or the file cannot be written.
std::optional<std::filesystem::path> SaveDocument(const std::filesystem::path& folder,
                                                  const TestPaper& paper);

}  // namespace quiz
