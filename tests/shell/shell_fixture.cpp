#include "shell_fixture.h"

#include <gtest/gtest.h>
#include <QCoreApplication>
#include <QFile>
#include <map>

namespace shelltest {
namespace {

void Append16(QByteArray& out, int v) {
    out.append(static_cast<char>(v & 0xFF));
    out.append(static_cast<char>((v >> 8) & 0xFF));
}

void Append32(QByteArray& out, DWORD v) {
    for (int i = 0; i < 4; ++i)
        out.append(static_cast<char>((v >> (8 * i)) & 0xFF));
}

class BitWriter {
  public:
    void Write(int code, int width) {
        buffer_ |= static_cast<unsigned long long>(code) << bits_;
        bits_ += width;
        while (bits_ >= 8) {
            bytes_.push_back(static_cast<BYTE>(buffer_ & 0xFF));
            buffer_ >>= 8;
            bits_ -= 8;
        }
    }
    std::vector<BYTE> SubBlocks() {
        if (bits_ > 0) bytes_.push_back(static_cast<BYTE>(buffer_ & 0xFF));
        bits_ = 0;
        buffer_ = 0;
        std::vector<BYTE> out;
        for (size_t i = 0; i < bytes_.size(); i += 255) {
            const size_t n = std::min<size_t>(255, bytes_.size() - i);
            out.push_back(static_cast<BYTE>(n));
            out.insert(out.end(), bytes_.begin() + i, bytes_.begin() + i + n);
        }
        out.push_back(0);
        return out;
    }

  private:
    unsigned long long buffer_ = 0;
    int bits_ = 0;
    std::vector<BYTE> bytes_;
};

}  // namespace

void PumpEvents(int rounds) {
    for (int i = 0; i < rounds; ++i) {
        QCoreApplication::sendPostedEvents();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QCoreApplication::processEvents();
    }
}

QByteArray BuildBmp(int width, int height, int bits, const std::vector<QRgb>& table,
                    const std::function<DWORD(int x, int y)>& value, bool topDown, DWORD clrUsed) {
    const int stride = ((width * bits + 31) / 32) * 4;
    const int colours = bits <= 8 ? static_cast<int>(table.size()) : 0;
    const DWORD offset = 14 + 40 + 4 * colours;
    QByteArray out;
    out.append("BM");
    Append32(out, offset + stride * height);
    Append32(out, 0);
    Append32(out, offset);
    Append32(out, 40);
    Append32(out, static_cast<DWORD>(width));
    Append32(out, static_cast<DWORD>(topDown ? -height : height));
    Append16(out, 1);
    Append16(out, bits);
    Append32(out, 0);
    Append32(out, stride * height);
    Append32(out, 2835);
    Append32(out, 2835);
    Append32(out, clrUsed);
    Append32(out, 0);
    for (int i = 0; i < colours; ++i) {
        out.append(static_cast<char>(qBlue(table[i])));
        out.append(static_cast<char>(qGreen(table[i])));
        out.append(static_cast<char>(qRed(table[i])));
        out.append('\0');
    }
    for (int row = 0; row < height; ++row) {
        const int y = topDown ? row : height - 1 - row;
        QByteArray line(stride, '\0');
        auto* p = reinterpret_cast<BYTE*>(line.data());
        for (int x = 0; x < width; ++x) {
            const DWORD v = value(x, y);
            switch (bits) {
                case 1:
                    p[x / 8] |= static_cast<BYTE>((v & 1) << (7 - x % 8));
                    break;
                case 4:
                    p[x / 2] |= static_cast<BYTE>((x % 2) ? (v & 15) : ((v & 15) << 4));
                    break;
                case 8:
                    p[x] = static_cast<BYTE>(v);
                    break;
                case 16: {
                    const int w =
                        ((qRed(v) >> 3) << 10) | ((qGreen(v) >> 3) << 5) | (qBlue(v) >> 3);
                    p[2 * x] = static_cast<BYTE>(w & 0xFF);
                    p[2 * x + 1] = static_cast<BYTE>(w >> 8);
                    break;
                }
                case 24:
                    p[3 * x] = static_cast<BYTE>(qBlue(v));
                    p[3 * x + 1] = static_cast<BYTE>(qGreen(v));
                    p[3 * x + 2] = static_cast<BYTE>(qRed(v));
                    break;
                case 32:
                    p[4 * x] = static_cast<BYTE>(qBlue(v));
                    p[4 * x + 1] = static_cast<BYTE>(qGreen(v));
                    p[4 * x + 2] = static_cast<BYTE>(qRed(v));
                    break;
                default:
                    break;
            }
        }
        out.append(line);
    }
    return out;
}

void Put16(QByteArray& data, int offset, WORD value) {
    data[offset] = static_cast<char>(value & 0xFF);
    data[offset + 1] = static_cast<char>(value >> 8);
}

void Put32(QByteArray& data, int offset, DWORD value) {
    for (int i = 0; i < 4; ++i)
        data[offset + i] = static_cast<char>((value >> (8 * i)) & 0xFF);
}

std::vector<BYTE> LzwEncode(const std::vector<BYTE>& indices, int codeSize) {
    const int clear = 1 << codeSize, end = clear + 1;
    BitWriter out;
    int width = codeSize + 1;
    int next = clear + 2;
    std::map<std::pair<int, int>, int> table;
    out.Write(clear, width);
    int prefix = -1;
    for (BYTE b : indices) {
        if (prefix < 0) {
            prefix = b;
            continue;
        }
        auto it = table.find({prefix, b});
        if (it != table.end()) {
            prefix = it->second;
            continue;
        }
        out.Write(prefix, width);
        if (next < 4096) {
            table[{prefix, b}] = next++;
            if (next > (1 << width) && width < 12) ++width;
        } else {
            out.Write(clear, width);
            table.clear();
            width = codeSize + 1;
            next = clear + 2;
        }
        prefix = b;
    }
    if (prefix >= 0) out.Write(prefix, width);
    out.Write(end, width);
    return out.SubBlocks();
}

std::vector<BYTE> PackCodes(const std::vector<std::pair<int, int>>& codesAndWidths) {
    BitWriter out;
    for (const auto& [code, width] : codesAndWidths)
        out.Write(code, width);
    return out.SubBlocks();
}

int TableBits(size_t entries) {
    int bits = 1;
    while ((size_t{1} << bits) < entries)
        ++bits;
    return bits;
}

namespace {

void AppendTable(QByteArray& out, const std::vector<QRgb>& table, int bits) {
    for (int i = 0; i < (1 << bits); ++i) {
        const QRgb c = i < static_cast<int>(table.size()) ? table[i] : 0;
        out.append(static_cast<char>(qRed(c)));
        out.append(static_cast<char>(qGreen(c)));
        out.append(static_cast<char>(qBlue(c)));
    }
}

std::vector<BYTE> InterlacedOrder(const std::vector<BYTE>& indices, int width, int height) {
    std::vector<BYTE> out;
    const int starts[4] = {0, 4, 2, 1}, steps[4] = {8, 8, 4, 2};
    for (int pass = 0; pass < 4; ++pass) {
        for (int y = starts[pass]; y < height; y += steps[pass]) {
            out.insert(out.end(), indices.begin() + y * width, indices.begin() + (y + 1) * width);
        }
    }
    return out;
}

}  // namespace

QByteArray BuildGif(int screenWidth, int screenHeight, const std::vector<QRgb>& globalTable,
                    const std::vector<GifFrameSpec>& frames, const char* version) {
    QByteArray out(version, 6);
    Append16(out, screenWidth);
    Append16(out, screenHeight);
    const int globalBits = globalTable.empty() ? 0 : TableBits(globalTable.size());
    out.append(static_cast<char>(globalBits ? (0x80 | (globalBits - 1)) : 0));
    out.append('\0');
    out.append('\0');
    if (globalBits) AppendTable(out, globalTable, globalBits);
    for (const GifFrameSpec& f : frames) {
        if (f.graphicControl) {
            out.append('\x21');
            out.append('\xF9');
            out.append('\x04');
            out.append(static_cast<char>((f.disposal << 2) | (f.transparentIndex >= 0 ? 1 : 0)));
            Append16(out, f.delay);
            out.append(static_cast<char>(f.transparentIndex >= 0 ? f.transparentIndex : 0));
            out.append('\0');
        }
        out.append('\x2C');
        Append16(out, f.left);
        Append16(out, f.top);
        Append16(out, f.width);
        Append16(out, f.height);
        const int localBits = f.localTable.empty() ? 0 : TableBits(f.localTable.size());
        out.append(static_cast<char>((localBits ? (0x80 | (localBits - 1)) : 0) |
                                     (f.interlaced ? 0x40 : 0)));
        if (localBits) AppendTable(out, f.localTable, localBits);
        const int bits = localBits ? localBits : std::max(globalBits, 1);
        const int codeSize = f.codeSize ? f.codeSize : std::max(2, bits);
        out.append(static_cast<char>(codeSize));
        std::vector<BYTE> data = f.rawData;
        if (data.empty()) {
            data = LzwEncode(
                f.interlaced ? InterlacedOrder(f.indices, f.width, f.height) : f.indices, codeSize);
        }
        out.append(reinterpret_cast<const char*>(data.data()), static_cast<int>(data.size()));
    }
    out.append('\x3B');
    return out;
}

QString WriteFile(const QTemporaryDir& dir, const QString& name, const QByteArray& data) {
    const QString path = dir.filePath(name);
    QFile f(path);
    if (f.open(QIODevice::WriteOnly)) f.write(data);
    return path;
}

QImage Filled(int width, int height, QRgb colour) {
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(colour);
    return image;
}

int CountColour(const QImage& image, QRgb colour) {
    int n = 0;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            if ((image.pixel(x, y) & 0xFFFFFF) == (colour & 0xFFFFFF)) ++n;
        }
    }
    return n;
}

MessageRecorder::MessageRecorder(QWidget* parent) : QWidget(parent), MessageTarget(this) {}

MessageRecorder::~MessageRecorder() = default;

LRESULT MessageRecorder::OnWindowMessage(UINT message, WPARAM wParam, LPARAM lParam) {
    messages.push_back({message, wParam, lParam});
    if (onMessage) onMessage(messages.back());
    return 0;
}

}  // namespace shelltest
