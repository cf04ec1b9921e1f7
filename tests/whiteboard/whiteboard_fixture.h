// Helpers of the whiteboard tests: records built byte by byte, objects made with a given
// style, and pixel checks on page images.
#pragma once

#include <QImage>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "whiteboard/CGraph.h"
#include "whiteboard/GraphSettings.h"

namespace wbtest {

// Colours as the board stores them (0x00BBGGRR).
constexpr COLORREF kBlack = 0x000000;
constexpr COLORREF kWhite = 0xFFFFFF;
constexpr COLORREF kRed = 0x0000FF;
constexpr COLORREF kGreen = 0x00FF00;
constexpr COLORREF kBlue = 0xFF0000;

// Little-endian record builder.
class Bytes {
  public:
    Bytes& u8(std::uint8_t v);
    Bytes& u16(std::uint16_t v);
    Bytes& u32(std::uint32_t v);
    Bytes& point(int x, int y);
    Bytes& raw(const std::vector<BYTE>& bytes);
    Bytes& text(const std::string& s);
    Bytes& zeros(std::size_t n);
    const std::vector<BYTE>& get() const { return b_; }
    int size() const { return static_cast<int>(b_.size()); }

  private:
    std::vector<BYTE> b_;
};

// The 60 bytes of a font description: height, weight 400, face (zero-filled).
std::vector<BYTE> LogFontBytes(int height, const std::string& face);

// A text box record in black, pen width 2, hollow, with a 14-pixel "Serif" font, the corners
// (x0, y0) and (x1, y1) and text, terminated unless said otherwise.
std::vector<BYTE> TextBoxRecord(const std::string& text, int x0, int y0, int x1, int y1,
                                bool terminated = true);

struct Style {
    COLORREF pen = 0x000000;
    COLORREF fill = 0xFF0000;
    int penStyle = 0;
    int penWidth = 2;
    int brush = 16;
};

// An object of type with two points (or the given points for a pencil), style applied,
// ids (7, n), flags 0, page 0.
std::unique_ptr<CGraph> MakeShape(DWORD type, std::vector<std::pair<int, int>> points,
                                  const Style& style = {}, DWORD page = 0);

// The record an object saves.
std::vector<BYTE> SaveOf(CGraph& object);
// Loads a record into a fresh object of the type (settings for pictures); null when refused.
std::unique_ptr<CGraph> LoadFresh(DWORD type, const std::vector<BYTE>& record,
                                  const GraphSettings& settings = {});

// Pixel colour at (x, y) as 0x00BBGGRR.
COLORREF PixelAt(const QImage& image, int x, int y);
// Pixels of colour inside rect.
int CountIn(const QImage& image, const QRect& rect, COLORREF colour);

}  // namespace wbtest
