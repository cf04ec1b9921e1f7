#include "whiteboard/LogFont.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "base/ByteReader.h"
#include "base/ByteWriter.h"
#include "base/FixedText.h"

namespace {
constexpr int kDefaultFontHeight = -14;
constexpr long kMaxPixelSize = 2048;
constexpr int kDefaultFontWeight = 100;
constexpr BYTE kDefaultCharSet = 1;
constexpr BYTE kDefaultOutPrecision = 5;
constexpr int kFallbackPixelSize = 12;
constexpr int kNormalWeight = 400;
constexpr int kMinWeight = 1;
constexpr int kMaxWeight = 1000;
}  // namespace

LOGFONTA DefaultWhiteboardFont() {
    LOGFONTA font;
    font.lfHeight = kDefaultFontHeight;
    font.lfWeight = kDefaultFontWeight;
    font.lfCharSet = kDefaultCharSet;
    font.lfOutPrecision = kDefaultOutPrecision;
    SetFixedText(font.lfFaceName, "Times New Roman");
    return font;
}

bool ReadLogFont(ByteReader& in, LOGFONTA* font) {
    if (!in.Has(kLogFontBytes)) return false;
    LOGFONTA f;
    f.lfHeight = in.ReadI32();
    f.lfWidth = in.ReadI32();
    f.lfEscapement = in.ReadI32();
    f.lfOrientation = in.ReadI32();
    f.lfWeight = in.ReadI32();
    f.lfItalic = in.ReadU8();
    f.lfUnderline = in.ReadU8();
    f.lfStrikeOut = in.ReadU8();
    f.lfCharSet = in.ReadU8();
    f.lfOutPrecision = in.ReadU8();
    f.lfClipPrecision = in.ReadU8();
    f.lfQuality = in.ReadU8();
    f.lfPitchAndFamily = in.ReadU8();
    in.ReadBytes(f.lfFaceName, LF_FACESIZE);
    if (!in.Ok() || std::memchr(f.lfFaceName, 0, LF_FACESIZE) == nullptr) return false;
    *font = f;
    return true;
}

void WriteLogFont(ByteWriter& out, const LOGFONTA& font) {
    out.WriteI32(font.lfHeight);
    out.WriteI32(font.lfWidth);
    out.WriteI32(font.lfEscapement);
    out.WriteI32(font.lfOrientation);
    out.WriteI32(font.lfWeight);
    out.WriteU8(font.lfItalic);
    out.WriteU8(font.lfUnderline);
    out.WriteU8(font.lfStrikeOut);
    out.WriteU8(font.lfCharSet);
    out.WriteU8(font.lfOutPrecision);
    out.WriteU8(font.lfClipPrecision);
    out.WriteU8(font.lfQuality);
    out.WriteU8(font.lfPitchAndFamily);
    // Bytes after the terminator are written as they are, so a record saves back unchanged.
    out.WriteBytes(font.lfFaceName, LF_FACESIZE);
}

QFont FontFromLogFont(const LOGFONTA& font) {
    QFont f(QString::fromUtf8(FixedTextView(font.lfFaceName)));
    const long height = std::labs(static_cast<long>(font.lfHeight));
    // No text is taller than a page or a screen; a larger size from a file or a peer would only
    // make the font engine build enormous glyphs.
    f.setPixelSize(height > 0 ? static_cast<int>(std::min(height, kMaxPixelSize))
                              : kFallbackPixelSize);
    int weight = font.lfWeight == 0 ? kNormalWeight : font.lfWeight;
    weight = std::clamp(weight, kMinWeight, kMaxWeight);
    f.setWeight(static_cast<QFont::Weight>(weight));
    f.setItalic(font.lfItalic != 0);
    f.setUnderline(font.lfUnderline != 0);
    f.setStrikeOut(font.lfStrikeOut != 0);
    return f;
}
