// Object records as receivers get them: the first byte picks the type, the rest is the
// record. A record either is refused or loads into an object that saves a record which loads
// again, and that can be measured, hit and drawn.
#include <QImage>
#include <QPainter>
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "base/ByteWriter.h"
#include "fuzz/fuzz_graph_settings.h"
#include "fuzz/offscreen_gui.h"
#include "whiteboard/CGraph.h"
#include "whiteboard/GraphFactory.h"

namespace {

constexpr DWORD kTypes[] = {2, 3, 4, 5, 6, 7, 8, 12, 13, 15};
constexpr int kTargetSize = 64;
constexpr int kInputsPerFontCleanup = 256;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const GraphSettings settings = FuzzGraphSettings();
    // The font system empties its caches from the event loop: without a turn of it now and
    // then, every face and size tried would stay cached and outgrow the memory limit.
    static int inputs = 0;
    if (++inputs % kInputsPerFontCleanup == 0) QCoreApplication::processEvents();
    if (size < 1) return 0;
    const DWORD type = kTypes[data[0] % std::size(kTypes)];
    auto object = CreateGraph(type, settings);
    if (!object->Load(1, nullptr, 2, 3, data + 1, static_cast<int>(size - 1))) return 0;
    ByteWriter out;
    const int length = object->Save(out);
    if (length != static_cast<int>(out.Size())) std::abort();
    auto again = CreateGraph(type, settings);
    if (!again->Load(1, nullptr, 2, 3, out.Data(), length)) std::abort();
    GraphRect bounds;
    object->GetBoundRect(&bounds);
    object->HitTest(bounds.left, bounds.top);
    object->HitHandle(0, 0);
    QImage target(kTargetSize, kTargetSize, QImage::Format_RGB32);
    target.fill(0);
    QPainter painter(&target);
    painter.scale(0.01, 0.01);  // hostile coordinates span the whole 16-bit range
    object->Draw(&painter);
    return 0;
}
