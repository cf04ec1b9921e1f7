// Whiteboard change records as a receiver gets them, several in a row on one model: each is
// dropped or applied; the model then still renders, finds, clears and turns pages. Input:
// records one after another, each preceded by a 16-bit little-endian length.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "fuzz/fuzz_graph_settings.h"
#include "fuzz/offscreen_gui.h"
#include "whiteboard/CGraphManager.h"
#include "whiteboard/GraphRecord.h"

namespace {

constexpr int kMaxRecordsPerInput = 16;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // One model for every input (its page images are large); each input leaves it empty.
    static CGraphManager model(FuzzGraphSettings());
    static const bool ready = (model.Init(nullptr, 1, nullptr), true);
    (void)ready;
    model.GotoPage(0);
    std::size_t at = 0;
    for (int n = 0; n < kMaxRecordsPerInput && at + 2 <= size; ++n) {
        const std::size_t length = data[at] | (static_cast<std::size_t>(data[at + 1]) << 8);
        at += 2;
        const std::size_t take = std::min(length, size - at);
        const auto view = ReadGraphRecord(std::span(data + at, take));
        const GraphApplyResult result = model.ApplyRecord(data + at, static_cast<int>(take), 2);
        if (result.accepted != view.has_value()) std::abort();
        if (result.accepted && result.otherPage) model.GotoPage(result.page);
        at += take;
    }
    model.RenderPage();
    model.FindObject(1, 0);
    model.ClearPage(model.GetPage());
    model.ClearAll();
    if (model.ObjectCount() != 0) std::abort();
    return 0;
}
