// The audition messages: every reader stays inside the body, a setup it takes writes back to
// a body it takes again with the same names, names and lines keep their bounds.
#include <cstdint>
#include <cstdlib>

#include "fuzz/fuzz_check.h"
#include "protocol/AuditionMessages.h"

using fuzzcheck::Check;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const int length = static_cast<int>(size);
    if (const auto setup = audition::ParseSetup(data, length)) {
        Check(setup->names.size() < static_cast<std::size_t>(audition::kMaxShownDevices));
        for (const std::string& name : setup->names)
            Check(name.size() <= audition::kMaxNameBytes);
        const auto again = audition::BuildSetup(setup->codec, setup->device, setup->names);
        const auto reread = audition::ParseSetup(again.data(), static_cast<int>(again.size()));
        Check(reread && reread->names == setup->names);
    }
    if (const auto set = audition::ParseRemoteSet(data, length))
        Check(set->codec < audition::kCodecCount);
    if (const auto line = audition::ParseText(data, length))
        Check(line->size() <= static_cast<std::size_t>(audition::kMaxLineChars) * 4);
    return 0;
}
