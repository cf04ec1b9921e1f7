#include "whiteboard_fixture.h"

#include <gtest/gtest.h>

#include "base/ByteWriter.h"
#include "whiteboard/GraphFactory.h"

namespace wbtest {

Bytes& Bytes::u8(std::uint8_t v) {
    b_.push_back(v);
    return *this;
}
Bytes& Bytes::u16(std::uint16_t v) {
    u8(v & 0xFF);
    return u8(v >> 8);
}
Bytes& Bytes::u32(std::uint32_t v) {
    u16(v & 0xFFFF);
    return u16(v >> 16);
}
Bytes& Bytes::point(int x, int y) {
    return u32(PackPoint(x, y));
}
Bytes& Bytes::raw(const std::vector<BYTE>& bytes) {
    b_.insert(b_.end(), bytes.begin(), bytes.end());
    return *this;
}
Bytes& Bytes::text(const std::string& s) {
    b_.insert(b_.end(), s.begin(), s.end());
    return *this;
}
Bytes& Bytes::zeros(std::size_t n) {
    b_.insert(b_.end(), n, 0);
    return *this;
}

std::vector<BYTE> LogFontBytes(int height, const std::string& face) {
    Bytes b;
    b.u32(static_cast<std::uint32_t>(height)).u32(0).u32(0).u32(0).u32(400);
    b.u8(0).u8(0).u8(0).u8(1).u8(0).u8(0).u8(0).u8(0);
    b.text(face).zeros(32 - face.size());
    return b.get();
}

std::vector<BYTE> TextBoxRecord(const std::string& text, int x0, int y0, int x1, int y1,
                                bool terminated) {
    Bytes record;
    record.u32(0).u8(0).u8(2).u32(0).u8(16).raw(LogFontBytes(-14, "Serif"));
    record.u32(2).point(x0, y0).point(x1, y1).text(text);
    if (terminated) record.u8(0);
    return record.get();
}

std::unique_ptr<CGraph> MakeShape(DWORD type, std::vector<std::pair<int, int>> points,
                                  const Style& style, DWORD page) {
    static DWORD sequence = 0;
    auto g = CreateGraph(type);
    if (!g) return nullptr;
    LOGFONTA font = DefaultWhiteboardFont();
    g->Init(nullptr, 7, sequence++, 0, style.pen, style.fill, style.penStyle, style.penWidth,
            style.brush, font, page, 0);
    for (auto [x, y] : points)
        g->AppendPoint(x, y);
    return g;
}

std::vector<BYTE> SaveOf(CGraph& object) {
    ByteWriter out;
    const int n = object.Save(out);
    EXPECT_EQ(static_cast<std::size_t>(n), out.Size());
    return out.Take();
}

std::unique_ptr<CGraph> LoadFresh(DWORD type, const std::vector<BYTE>& record,
                                  const GraphSettings& settings) {
    auto g = CreateGraph(type, settings);
    if (!g || !g->Load(0, nullptr, 1, 2, record.data(), static_cast<int>(record.size())))
        return nullptr;
    return g;
}

COLORREF PixelAt(const QImage& image, int x, int y) {
    return RefFromRgb(image.pixel(x, y));
}

int CountIn(const QImage& image, const QRect& rect, COLORREF colour) {
    int n = 0;
    const QRect r = rect.intersected(image.rect());
    for (int y = r.top(); y <= r.bottom(); ++y)
        for (int x = r.left(); x <= r.right(); ++x)
            if (PixelAt(image, x, y) == colour) ++n;
    return n;
}

}  // namespace wbtest
