// Helpers of the shell tests: builders of BMP and GIF files
// (with our own small LZW encoder), a window that records the messages it gets, and a few
// pixel helpers.
#pragma once

#include <QByteArray>
#include <QImage>
#include <QRgb>
#include <QString>
#include <QTemporaryDir>
#include <QWidget>
#include <functional>
#include <vector>

#include "base/BaseTypes.h"
#include "platform/WindowMessages.h"

namespace shelltest {

// Lets queued calls and posted messages run (bounded).
void PumpEvents(int rounds = 5);

// A BMP file. value(x, y) (y from the top) is a colour index for 1, 4 and 8 bits and an RGB
// value for 16 (5-5-5), 24 and 32 bits. clrUsed is written as given.
QByteArray BuildBmp(int width, int height, int bits, const std::vector<QRgb>& table,
                    const std::function<DWORD(int x, int y)>& value, bool topDown = false,
                    DWORD clrUsed = 0);
// Overwrites a little-endian word or double word of a file image.
void Put16(QByteArray& data, int offset, WORD value);
void Put32(QByteArray& data, int offset, DWORD value);

struct GifFrameSpec {
    int left = 0;
    int top = 0;
    int width = 0;
    int height = 0;
    std::vector<BYTE> indices;  // row by row, top first
    bool interlaced = false;
    std::vector<QRgb> localTable;  // empty: none
    int delay = 0;                 // in the file's units
    int transparentIndex = -1;     // -1: none
    int disposal = 0;
    bool graphicControl = true;
    int codeSize = 0;           // 0: from the table size
    std::vector<BYTE> rawData;  // used instead of encoding indices when not empty
};

// LZW code stream (as sub-blocks, terminator included) of indices.
std::vector<BYTE> LzwEncode(const std::vector<BYTE>& indices, int codeSize);
// Packs codes of given widths, least significant bits first, into sub-blocks.
std::vector<BYTE> PackCodes(const std::vector<std::pair<int, int>>& codesAndWidths);
// Bits of a colour table of n entries (at least 1).
int TableBits(size_t entries);
QByteArray BuildGif(int screenWidth, int screenHeight, const std::vector<QRgb>& globalTable,
                    const std::vector<GifFrameSpec>& frames, const char* version = "GIF89a");

// Writes data into a file of dir; the path.
QString WriteFile(const QTemporaryDir& dir, const QString& name, const QByteArray& data);

// An image of size filled with colour.
QImage Filled(int width, int height, QRgb colour);
// Number of pixels of image equal to colour (alpha ignored).
int CountColour(const QImage& image, QRgb colour);

struct ReceivedMessage {
    UINT message;
    WPARAM wParam;
    LPARAM lParam;
};

// A window that records every window message it gets.
class MessageRecorder : public QWidget, public MessageTarget {
  public:
    explicit MessageRecorder(QWidget* parent = nullptr);
    ~MessageRecorder() override;
    LRESULT OnWindowMessage(UINT message, WPARAM wParam, LPARAM lParam) override;

    std::vector<ReceivedMessage> messages;
    // Runs at every message (for example to look at the sender's state at that moment).
    std::function<void(const ReceivedMessage&)> onMessage;
};

}  // namespace shelltest
