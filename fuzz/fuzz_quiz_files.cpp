// The test-paper and vote file readers: never read past the file, bound the question list and
// the document by the file, and read back what the writers wrote.
#include <cstdint>
#include <cstdlib>
#include <span>

#include "fuzz/fuzz_check.h"
#include "quiz/QuizFiles.h"

using fuzzcheck::Check;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace quiz;
    const std::span<const BYTE> bytes(data, size);
    const PaperRead read = ReadPaperBytes(bytes);
    if (read.error == FileError::kNone) {
        Check(2 * read.paper.words.size() + read.paper.document.size() <= size);
        const auto again = ReadPaperBytes(WritePaperBytes(read.paper));
        Check(again.error == FileError::kNone && again.paper.words == read.paper.words &&
              again.paper.document == read.paper.document);
    }
    if (const auto vote = ReadVoteBytes(bytes)) {
        const auto again = ReadVoteBytes(WriteVoteBytes(*vote));
        Check(again && again->key == vote->key && again->question == vote->question);
    }
    return 0;
}
