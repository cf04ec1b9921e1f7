// One vector page picture: an enhanced metafile (".emf") or a placeable Windows metafile
// (".wmf"), measured from its header and drawn at the size the [Format] PrintRate setting
// gives printed pages (see page_file::PrintedPageSize).
//
// Headers are read and checked here (type, signature, the sizes they claim against the file);
// the drawing itself is done by a renderer the program installs once (the office suite's
// drawing program, bounded in time). Without a renderer a metafile measures but does not
// load. Rendering may take seconds: call Load off the interface thread.
#pragma once

#include <QImage>
#include <QSize>
#include <QString>

#include <functional>
#include <optional>
#include <span>

#include "base/BaseTypes.h"

class QPainter;

namespace metafile {

inline constexpr DWORD kEmfHeaderType = 1;
inline constexpr DWORD kEmfSignature = 0x464D4520;  // " EMF"
inline constexpr std::size_t kEmfHeaderBytes = 88;
inline constexpr DWORD kPlaceableKey = 0x9AC6CDD7;
inline constexpr std::size_t kPlaceableHeaderBytes = 22;
inline constexpr std::size_t kWmfHeaderBytes = 18;
inline constexpr int kWmfDpi = 96;
inline constexpr int kMaxSide = 8000;

struct Header {
    bool enhanced = true;
    QSize reference;      // the reference device size in pixels
    double aspect = 1.0;  // frame width / frame height
};

// The header of a metafile's first bytes; fileSize is the whole file's size. Nothing when it
// is neither kind or claims more than the file holds.
std::optional<Header> ReadHeader(std::span<const BYTE> bytes, std::uint64_t fileSize);

}  // namespace metafile

class CMetafilePicture {
  public:
    // Draws the metafile at path into a picture of the given size; null on failure.
    using Renderer = std::function<QImage(const QString& path, QSize size)>;
    static void SetRenderer(Renderer renderer);
    static bool HasRenderer();
    // The [Format] PrintRate value used by GetPrintedPageSize (the program keeps it current).
    static void SetPrintRate(int rate);
    static int PrintRate();

    CMetafilePicture() = default;

    // Reads the header, sizes the page and renders it; FALSE when any step fails.
    BOOL Load(const QString& path);
    // Measures only (no renderer needed).
    BOOL LoadHeader(const QString& path);
    void Draw(QPainter* dc, int x, int y) const;
    int GetWidth() const { return size_.width(); }
    int GetHeight() const { return size_.height(); }
    double Aspect() const { return aspect_; }
    const QImage& Image() const { return image_; }
    void Free();

    // The page size by the PrintRate rule for a reference size (replaced unless the rate is 0).
    static void GetPrintedPageSize(int* width, int* height);

  private:
    QImage image_;
    QSize size_;
    double aspect_ = 1.0;
};
