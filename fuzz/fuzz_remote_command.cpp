// Received remote-command bodies: any bytes are taken or dropped, and whatever is taken holds
// texts that fit their fields and a run mode of the table.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "tools/RemoteCommandMessage.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    namespace rc = remote_command;
    const auto request = rc::ParseBody(data, size);
    if (!request) return 0;
    if (request->file.size() >= rc::kTextField || request->parameters.size() >= rc::kTextField ||
        request->folder.size() >= rc::kTextField || request->runMode > rc::kMaxRunMode)
        std::abort();
    const auto file = rc::ExpandProgramText(request->file, "/opt/quorvel/");
    if (file && file->size() > rc::kMaxExpandedPath) std::abort();
    (void)rc::ExpandProgramText(request->folder, "/opt/quorvel/");
    return 0;
}
