#include "shell/CGifPicture.h"

#include <QFile>
#include <QMetaObject>
#include <QPainter>
#include <QTimer>
#include <QWidget>
#include <algorithm>
#include <atomic>
#include <cstring>

#include "shell/CPalette.h"
#include "shell/DrawingUtilities.h"
#include "shell/internal/TransparentStretchBlt.h"

namespace {

std::atomic<qint64> gMaxFramePixels{CGifPicture::kDefaultMaxFramePixels};
std::atomic<qint64> gMaxTotalPixels{CGifPicture::kDefaultMaxTotalPixels};

constexpr BYTE kTrailer = 0x3B;
constexpr BYTE kExtensionIntroducer = 0x21;
constexpr BYTE kImageSeparator = 0x2C;
constexpr BYTE kGraphicControlLabel = 0xF9;
constexpr BYTE kCommentLabel = 0xFE;
constexpr BYTE kTableFlag = 0x80;
constexpr BYTE kInterlaceFlag = 0x40;
constexpr WORD kNoCode = 0xFFFF;
constexpr int kMinCodeSize = 2;
constexpr int kMaxCodeSize = 8;
constexpr int kScreenDescriptorBytes = 7;
constexpr int kImageDescriptorBytes = 9;

// Rows of the interlace passes: step of each pass and the start row of the next.
constexpr int kPassStep[5] = {0, 8, 8, 4, 2};
constexpr int kNextPassStart[5] = {0, 4, 2, 1, 0};

WORD GifLe16(const BYTE* p) {
    return static_cast<WORD>(p[0] | (p[1] << 8));
}

}  // namespace

// Bounded reading of the file held in memory.
class CGifPicture::Reader {
  public:
    Reader(const BYTE* data, qint64 size) : data_(data), size_(size) {}
    bool AtEnd() const { return pos_ >= size_; }
    qint64 Position() const { return pos_; }
    qint64 Size() const { return size_; }
    bool Byte(BYTE& out) {
        if (pos_ >= size_) return false;
        out = data_[pos_++];
        return true;
    }
    // Reads up to n bytes; the number read.
    qint64 Read(BYTE* out, qint64 n) {
        const qint64 got = std::max<qint64>(0, std::min(n, size_ - pos_));
        if (got > 0) std::memcpy(out, data_ + pos_, static_cast<size_t>(got));
        pos_ += got;
        return got;
    }
    void Skip(qint64 n) { pos_ = std::min(size_, pos_ + std::max<qint64>(0, n)); }
    // Data sub-blocks up to the zero-length one.
    void SkipSubBlocks() {
        BYTE size = 0;
        while (Byte(size) && size != 0)
            Skip(size);
    }

  private:
    const BYTE* data_;
    qint64 size_;
    qint64 pos_ = 0;
};

struct CGifPicture::Decoder {
    // Colour tables: the file's global one, and the one of the frame being read.
    BYTE globalColours[256 * 3] = {};
    int globalBits = 0;
    BYTE localColours[256 * 3] = {};
    bool interlaced = false;
    int colourCount = 0;
    int colourBits = 0;
    int colourMask = 0;
    int codeSize = 0;
    int codeWidth = 0;
    int clearCode = 0;
    int endCode = 0;
    int codeLimit = 0;
    int codeMask = 0;
    int nextFree = 0;
    int oldCode = kNoCode;
    int firstChar = 0;
    WORD prefix[kTableSize];
    BYTE suffix[kTableSize];
    BYTE stack[kTableSize];
    int depth = 0;
    int pass = 1;
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;
    std::vector<BYTE> pixels;  // one index per pixel; empty when the frame gets no picture

    void ResetCodes() {
        codeWidth = codeSize + 1;
        codeLimit = 1 << codeWidth;
        codeMask = codeLimit - 1;
        nextFree = clearCode + 2;
        depth = 0;
        oldCode = kNoCode;
    }
    bool Push(int value) {
        // A chain longer than the table can only come from cyclic prefixes.
        if (depth >= kTableSize) return false;
        stack[depth++] = static_cast<BYTE>(value);
        return true;
    }
};

CGifPicture::CGifPicture() = default;

CGifPicture::~CGifPicture() {
    StopAnimation();
    Clear();
}

void CGifPicture::SetDecodeLimits(qint64 maxFramePixels, qint64 maxTotalPixels) {
    gMaxFramePixels = maxFramePixels;
    gMaxTotalPixels = maxTotalPixels;
}

void CGifPicture::Clear() {
    StopAnimation();
    for (auto& f : frames_)
        f.reset();
    frameCount_ = 0;
    currentFrame_ = 0;
    background_ = QImage();
    animationImage_ = QImage();
    composed_.clear();
    std::memset(header_, 0, sizeof header_);
    screenWidth_ = screenHeight_ = 0;
    screenFlags_ = 0;
    for (auto& g : graphicControls_)
        g.fill(0);
    decodedPixels_ = 0;
}

BOOL CGifPicture::Load(const QString& path, CPalette* palette) {
    Clear();
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) return FALSE;
    if (file.size() > kMaxFileBytes) return FALSE;
    const QByteArray data = file.read(kMaxFileBytes);
    return LoadFromMemory(reinterpret_cast<const BYTE*>(data.constData()), data.size(), palette);
}

BOOL CGifPicture::LoadFromMemory(const BYTE* data, qint64 size, CPalette* palette) {
    Clear();
    if (!data || size < 0 || size > kMaxFileBytes) return FALSE;
    Reader in(data, size);
    if (in.Read(header_, 6) != 6) return FALSE;
    if (std::memcmp(header_, "GIF", 3) != 0 ||
        (std::memcmp(header_ + 3, "87a", 3) != 0 && std::memcmp(header_ + 3, "89a", 3) != 0)) {
        std::memset(header_, 0, sizeof header_);
        return FALSE;
    }
    BYTE screen[kScreenDescriptorBytes];
    if (in.Read(screen, sizeof screen) != sizeof screen) {
        Clear();
        return FALSE;
    }
    screenWidth_ = GifLe16(screen);
    screenHeight_ = GifLe16(screen + 2);
    screenFlags_ = screen[4];

    auto d = std::make_unique<Decoder>();
    if (screenFlags_ & kTableFlag) {
        d->globalBits = (screenFlags_ & 7) + 1;
        in.Read(d->globalColours, 3 * (1 << d->globalBits));  // a short table stays black
    }
    BYTE b = 0;
    while (in.Byte(b)) {
        if (b == kTrailer) break;
        if (frameCount_ >= kMaxFrames) break;
        if (b == kExtensionIntroducer) {
            BYTE label = 0;
            if (!in.Byte(label)) break;
            if (label == kGraphicControlLabel) {
                in.Read(graphicControls_[frameCount_].data(), kGraphicControlBytes);
            } else if (label == kCommentLabel) {
                in.SkipSubBlocks();
            } else {
                BYTE blockSize = 0;
                if (!in.Byte(blockSize)) break;
                in.Skip(blockSize);
                in.SkipSubBlocks();
            }
        } else if (b == kImageSeparator) {
            DecodeFrame(in, *d);
            ++frameCount_;
        }
        // Any other byte is passed over.
    }
    if (palette) {
        palette->DeleteObject();
        const GIF_FRAME* first = GetFrame(0);
        if (first && first->dib) first->dib->MakePalette(palette, 0);
    }
    return TRUE;
}

void CGifPicture::DecodeFrame(Reader& in, Decoder& d) {
    d.pass = 1;
    d.x = d.y = 0;
    std::fill(std::begin(d.prefix), std::end(d.prefix), kNoCode);
    std::memset(d.suffix, 0, sizeof d.suffix);
    std::memset(d.stack, 0, sizeof d.stack);
    d.depth = 0;
    d.oldCode = kNoCode;
    d.pixels.clear();

    BYTE desc[kImageDescriptorBytes];
    if (in.Read(desc, sizeof desc) != sizeof desc) return;
    auto frame = std::make_unique<GIF_FRAME>();
    frame->left = GifLe16(desc);
    frame->top = GifLe16(desc + 2);
    frame->width = GifLe16(desc + 4);
    frame->height = GifLe16(desc + 6);
    const BYTE flags = desc[8];
    d.interlaced = (flags & kInterlaceFlag) != 0;
    d.width = frame->width;
    d.height = frame->height;

    // A frame beyond the allocation bounds is read past but gets no picture.
    const qint64 pixels = static_cast<qint64>(d.width) * d.height;
    if (pixels > 0 && pixels <= gMaxFramePixels.load() &&
        decodedPixels_ + pixels <= gMaxTotalPixels.load()) {
        d.pixels.assign(static_cast<size_t>(pixels), 0);
        decodedPixels_ += pixels;
    }

    const BYTE* colours = d.globalColours;
    d.colourBits = d.globalBits;
    if (flags & kTableFlag) {
        d.colourBits = (flags & 7) + 1;
        std::memset(d.localColours, 0, sizeof d.localColours);
        in.Read(d.localColours, 3 * (1 << d.colourBits));
        colours = d.localColours;
    }
    d.colourCount = d.colourBits > 0 ? 1 << d.colourBits : 0;
    d.colourMask = d.colourCount > 0 ? d.colourCount - 1 : 0;

    BYTE codeSize = 0;
    if (!in.Byte(codeSize) || codeSize < kMinCodeSize || codeSize > kMaxCodeSize) {
        frames_[frameCount_] = std::move(frame);
        return;
    }
    d.codeSize = codeSize;
    d.clearCode = 1 << codeSize;
    d.endCode = d.clearCode + 1;
    d.ResetCodes();
    DecodeLzw(in, d);

    // Without any colour table there is no depth to build the picture in.
    if (!d.pixels.empty() && d.colourBits > 0) {
        frame->dib = BuildFrame(d, colours, d.colourBits);
        if (frame->dib) frame->stride = static_cast<WORD>(frame->dib->GetBytesPerLine());
    }
    d.pixels.clear();
    frames_[frameCount_] = std::move(frame);
}

void CGifPicture::DecodeLzw(Reader& in, Decoder& d) {
    DWORD buffer = 0;
    int bits = 0;
    BYTE block[256];
    BYTE size = 0;
    while (in.Byte(size) && size != 0 && in.Position() < in.Size() - 1) {
        if (in.Read(block, size) != size) return;
        for (int i = 0; i < size; ++i) {
            buffer |= static_cast<DWORD>(block[i]) << bits;
            bits += 8;
            while (bits >= d.codeWidth) {
                int code = static_cast<int>(buffer & static_cast<DWORD>(d.codeMask));
                buffer >>= d.codeWidth;
                bits -= d.codeWidth;
                if (code == d.endCode) return;
                if (code == d.clearCode) {
                    d.ResetCodes();
                    continue;
                }
                if (d.oldCode == kNoCode) {
                    d.firstChar = code & d.colourMask;
                    PutPixel(d, static_cast<BYTE>(d.firstChar));
                    d.oldCode = code;
                    continue;
                }
                const int incoming = code;
                // Only the code about to be defined may be used before its definition.
                if (code > d.nextFree) return;
                if (code == d.nextFree) {
                    if (!d.Push(d.firstChar)) return;
                    code = d.oldCode;
                }
                if (code >= kTableSize) return;
                while (code > d.colourMask) {
                    if (!d.Push(d.suffix[code])) return;
                    code = d.prefix[code];
                    if (code >= kTableSize) return;
                }
                d.firstChar = code & d.colourMask;
                if (!d.Push(d.firstChar)) return;
                while (d.depth > 0)
                    PutPixel(d, d.stack[--d.depth]);
                if (d.nextFree < kTableSize) {
                    d.prefix[d.nextFree] = static_cast<WORD>(d.oldCode);
                    d.suffix[d.nextFree] = static_cast<BYTE>(d.firstChar);
                    ++d.nextFree;
                }
                d.oldCode = incoming;
                if (d.nextFree >= d.codeLimit && d.codeWidth < kMaxCodeBits) {
                    ++d.codeWidth;
                    d.codeLimit <<= 1;
                    d.codeMask = d.codeLimit - 1;
                }
            }
        }
    }
}

void CGifPicture::PutPixel(Decoder& d, BYTE index) {
    if (d.width <= 0) return;
    // Pixels past the frame's last row are dropped.
    if (!d.pixels.empty() && d.y < d.height) {
        d.pixels[static_cast<size_t>(d.y) * d.width + d.x] = index;
    }
    if (++d.x < d.width) return;
    d.x = 0;
    if (!d.interlaced) {
        ++d.y;
        return;
    }
    d.y += kPassStep[d.pass];
    while (d.y >= d.height && d.pass < 4) {
        d.y = kNextPassStart[d.pass];
        ++d.pass;
    }
}

std::unique_ptr<CDIB> CGifPicture::BuildFrame(const Decoder& d, const BYTE* colours,
                                              int colourBits) {
    const int bpp = colourBits == 1 ? 1 : colourBits <= 4 ? 4 : 8;
    const int entries = 1 << bpp;
    const int stride = DibBytesPerLine(d.width, bpp);
    BITMAPINFOHEADER h{};
    h.biSize = kBmpInfoHeaderBytes;
    h.biWidth = d.width;
    h.biHeight = d.height;
    h.biPlanes = 1;
    h.biBitCount = static_cast<WORD>(bpp);
    h.biCompression = BI_RGB;
    h.biSizeImage = static_cast<DWORD>(stride) * d.height;
    RGBQUAD table[256] = {};
    const int count = std::min(1 << colourBits, entries);
    for (int i = 0; i < count; ++i) {
        table[i] = {colours[3 * i + 2], colours[3 * i + 1], colours[3 * i], 0};
    }
    std::vector<BYTE> rows(static_cast<size_t>(stride) * d.height, 0);
    for (int y = 0; y < d.height; ++y) {
        const BYTE* in = d.pixels.data() + static_cast<size_t>(y) * d.width;
        BYTE* out = rows.data() + static_cast<size_t>(d.height - 1 - y) * stride;
        for (int x = 0; x < d.width; ++x) {
            const BYTE v = in[x];
            switch (bpp) {
                case 8:
                    out[x] = v;
                    break;
                case 4:
                    out[x >> 1] |= (x & 1) ? (v & 0x0F) : static_cast<BYTE>((v & 0x0F) << 4);
                    break;
                default:
                    out[x >> 3] |= static_cast<BYTE>((v & 1) << (7 - (x & 7)));
                    break;
            }
        }
    }
    auto dib = std::make_unique<CDIB>();
    if (!dib->Attach(h, table, entries, std::move(rows))) return nullptr;
    return dib;
}

const GIF_FRAME* CGifPicture::GetFrame(int index) const {
    if (index < 0 || index >= frameCount_) return nullptr;
    return frames_[index].get();
}

const std::array<BYTE, CGifPicture::kGraphicControlBytes>& CGifPicture::GetGraphicControl(
    int index) const {
    static const std::array<BYTE, kGraphicControlBytes> kNone{};
    if (index < 0 || index >= kMaxFrames) return kNone;
    return graphicControls_[index];
}

bool CGifPicture::HasTransparentColour(int index) const {
    return (GetGraphicControl(index)[1] & 1) != 0;
}

int CGifPicture::DisposalMethod(int index) const {
    return (GetGraphicControl(index)[1] >> 2) & 7;
}

int CGifPicture::FrameDelayMs(int index) const {
    const auto& g = GetGraphicControl(index);
    const int delay = GifLe16(g.data() + 2) * kDelayUnitMs;
    return (delay <= kMinDelayMs || delay > kMaxDelayMs) ? kDefaultDelayMs : delay;
}

COLORREF CGifPicture::KeyColour(int index) const {
    const GIF_FRAME* f = GetFrame(index);
    if (!f || !f->dib) return 0;
    const RGBQUAD& q = f->dib->GetColorTable()[GetGraphicControl(index)[4]];
    return RGB(q.rgbRed, q.rgbGreen, q.rgbBlue);
}

QRect CGifPicture::PlaceFrame(const GIF_FRAME& frame, const QRect& destination,
                              QRect source) const {
    if (source.width() == 0 || source.height() == 0) {
        source = QRect(frame.left, frame.top, frame.width, frame.height);
    }
    const QRect dest = NormalDestination(frame, destination);
    // A file without a screen size places its frames unscaled.
    const double sx = screenWidth_ ? double(dest.width()) / screenWidth_ : 1.0;
    const double sy = screenHeight_ ? double(dest.height()) / screenHeight_ : 1.0;
    return QRect(dest.x() + static_cast<int>(frame.left * sx),
                 dest.y() + static_cast<int>(frame.top * sy), static_cast<int>(source.width() * sx),
                 static_cast<int>(source.height() * sy));
}

QRect CGifPicture::NormalDestination(const GIF_FRAME& frame, QRect destination) const {
    if (destination.width() == 0 || destination.height() == 0) {
        destination = QRect(destination.topLeft(), QSize(frame.width, frame.height));
    }
    return destination;
}

void CGifPicture::Draw(QPainter* dc, QRect destination, QRect source, BOOL transparent) {
    if (transparent && HasTransparentColour(0)) {
        DrawFrameTransparent(dc, 0, destination, source);
    } else {
        DrawFrame(dc, 0, destination, source, FALSE);
    }
}

void CGifPicture::DrawFrame(QPainter* dc, int frame, QRect destination, QRect source,
                            BOOL transparent) {
    const GIF_FRAME* f = GetFrame(frame);
    if (!dc || !f || !f->dib) return;
    if (transparent && HasTransparentColour(frame) &&
        DrawFrameTransparent(dc, frame, destination, source)) {
        return;
    }
    const QRect placed = PlaceFrame(*f, destination, source);
    f->dib->StretchDraw(dc, placed, nullptr, QRect());
}

BOOL CGifPicture::DrawFrameTransparent(QPainter* dc, int frame, QRect destination, QRect source) {
    const GIF_FRAME* f = GetFrame(frame);
    if (!dc || !f || !f->dib) return FALSE;
    const QRect placed = PlaceFrame(*f, destination, source);
    const QImage image = f->dib->ToImage();
    TransparentStretchBlt(dc, image, KeyColour(frame), placed, image.rect());
    return TRUE;
}

int CGifPicture::DrawNextFrame(QPainter* dc, QRect destination, QRect source, BOOL transparent) {
    if (!dc || frameCount_ <= 0 || destination.width() <= 0 || destination.height() <= 0) {
        return 0;
    }
    QImage buffer(destination.size(), QImage::Format_ARGB32_Premultiplied);
    if (buffer.isNull()) return 0;
    buffer.fill(Qt::transparent);
    {
        QPainter p(&buffer);
        const QRect local(QPoint(0, 0), destination.size());
        // The first frame's disposal method decides for every frame.
        if (DisposalMethod(0) == 2) {
            if (!background_.isNull()) BlitBitmap(&p, local, background_, 0, 0);
            DrawFrame(&p, currentFrame_, local, source, transparent);
        } else {
            DrawFrame(&p, 0, local, source, FALSE);
            if (currentFrame_ != 0) DrawFrame(&p, currentFrame_, local, source, transparent);
        }
    }
    dc->drawImage(destination.topLeft(), buffer);
    const int delay = FrameDelayMs(currentFrame_);
    currentFrame_ = (currentFrame_ + 1) % frameCount_;
    return delay;
}

void CGifPicture::StartAnimation(QObject* target, QRect destination) {
    if (frameCount_ <= 0 || running_) return;
    running_ = true;
    animationTarget_ = target;
    animationRect_ = destination;
    if (!timer_) {
        timer_ = std::make_unique<QTimer>();
        timer_->setSingleShot(true);
        QObject::connect(timer_.get(), &QTimer::timeout, timer_.get(), [this] { AnimationStep(); });
    }
    AnimationStep();
}

void CGifPicture::AnimationStep() {
    if (!running_) return;
    // A frame is composed once for this size; later loops show the kept picture.
    constexpr qint64 kMostComposedBytes = 32LL * 1024 * 1024;
    const QSize size = animationRect_.size();
    const bool keep =
        static_cast<qint64>(size.width()) * size.height() * 4 * frameCount_ <= kMostComposedBytes;
    if (composedSize_ != size || static_cast<int>(composed_.size()) != frameCount_) {
        composed_.assign(keep ? static_cast<std::size_t>(frameCount_) : 0, QImage());
        composedSize_ = size;
    }
    const int frame = currentFrame_;
    int delay = kDefaultDelayMs;
    if (frame < static_cast<int>(composed_.size()) &&
        !composed_[static_cast<std::size_t>(frame)].isNull()) {
        animationImage_ = composed_[static_cast<std::size_t>(frame)];
        delay = FrameDelayMs(frame);
        currentFrame_ = (frame + 1) % frameCount_;
    } else {
        QImage image(size, QImage::Format_ARGB32_Premultiplied);
        if (!image.isNull()) {
            image.fill(Qt::transparent);
            QPainter p(&image);
            delay = DrawNextFrame(&p, QRect(QPoint(0, 0), size), QRect(), TRUE);
            p.end();
            animationImage_ = image;
            if (frame < static_cast<int>(composed_.size()))
                composed_[static_cast<std::size_t>(frame)] = image;
        }
    }
    // Only the animation's own rectangle is repainted, not the whole target.
    if (auto* widget = qobject_cast<QWidget*>(animationTarget_.data()))
        widget->update(animationRect_);
    else if (animationTarget_)
        QMetaObject::invokeMethod(animationTarget_.data(), "update");
    // A still picture is composed once; nothing wakes again until it is restarted.
    if (frameCount_ > 1) timer_->start(delay > 0 ? delay : kDefaultDelayMs);
}

void CGifPicture::StopAnimation() {
    if (!running_) return;
    running_ = false;
    if (timer_) timer_->stop();
    animationTarget_ = nullptr;
}

void CGifPicture::PaintAnimation(QPainter* dc) const {
    if (!dc || animationImage_.isNull()) return;
    dc->drawImage(animationRect_.topLeft(), animationImage_);
}
