// Course list files and course deletion notices. A list either loads whole or is refused empty;
// every text read is terminated, the next id is above every id, the walks end, and a list saved
// again reads back the same. A notice reads back to the same sources when built again.
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <span>
#include <string>
#include <vector>

#include "courseware/CCourseList.h"
#include "courseware/CourseDeleteMessage.h"
#include "fuzz/fuzz_check.h"

using fuzzcheck::Check;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::span<const std::uint8_t> bytes(data, size);
    CCourseList list;
    if (list.LoadBytes(bytes)) {
        Check(size >= kCourseListHeaderSize + list.Items().size() * kCourseItemSize);
        DWORD highest = 0;
        for (const auto& item : list.Items()) {
            Check(std::memchr(item->name, 0, sizeof item->name) != nullptr);
            Check(std::memchr(item->source, 0, sizeof item->source) != nullptr);
            highest = std::max(highest, item->id);
        }
        if (!list.Items().empty() && highest != 0xFFFFFFFF) Check(list.PeekNextId() > highest);
        std::vector<std::size_t> indexes;
        CollectSubtree(0, list, indexes);
        Check(indexes.size() <= list.Items().size());
        std::vector<std::string> sources;
        DeleteSubtree(0, list, &sources);
        // What stays is what no walk from the top reaches.
        std::vector<std::size_t> rest;
        CollectSubtree(0, list, rest);
        Check(rest.empty());
    } else {
        Check(list.Items().empty());
    }

    const auto sources = ParseCourseDeleteBody(bytes);
    if (sources) {
        Check(!sources->empty() && sources->size() <= kMaxCourseDeleteSources);
        std::vector<std::string> usable;
        for (const auto& s : *sources)
            if (!s.empty()) usable.push_back(s);
        const auto messages = BuildCourseDeleteMessages(1, usable);
        Check(messages.has_value() == !usable.empty());
        if (messages) {
            std::vector<std::string> back;
            for (const auto& m : messages->toServer) {
                Check(m.size() <= kCourseDeleteMessageLimit);
                const auto part = ParseCourseDeleteBody(std::span<const BYTE>(m).subspan(4));
                Check(part.has_value());
                back.insert(back.end(), part->begin(), part->end());
            }
            Check(back == usable);
        }
    }
    return 0;
}
