// Whiteboard files: any bytes are refused or read into objects that save and draw.
#include <QImage>
#include <QPainter>
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "base/ByteWriter.h"
#include "fuzz/offscreen_gui.h"
#include "whiteboard/GraphFileReader.h"

namespace {
constexpr int kTargetSize = 64;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::span<const BYTE> bytes(data, size);
    (void)ReadGraphFileTitle(bytes);
    auto content = ReadGraphFile(bytes, 0, nullptr);
    if (!content) return 0;
    if (content->children.size() > content->entryCount) std::abort();
    QImage target(kTargetSize, kTargetSize, QImage::Format_RGB32);
    target.fill(0);
    QPainter painter(&target);
    painter.scale(0.01, 0.01);
    for (auto& child : content->children) {
        ByteWriter out;
        child->Save(out);
        child->Draw(&painter);
    }
    return 0;
}
