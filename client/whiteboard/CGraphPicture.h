// A picture on the whiteboard. Its image block (size, then JPEG data, or for a background
// picture the raw rows) travels once, in the first record after it was made; later records
// carry only the corners. Between uses the block lives in a temporary file of its own in the
// received-files folder, removed with the object; the decoded picture stays in memory so that
// drawing it again is a copy.
#pragma once

#include <QImage>
#include <QTemporaryFile>
#include <memory>
#include <span>
#include <vector>

#include "whiteboard/CGraph.h"
#include "whiteboard/GraphSettings.h"

class CGraphPicture : public CGraph {
  public:
    // Bytes of the block's head: u16 width, u16 height, u32 image length.
    static constexpr int kBlockHeadBytes = 8;
    // Pixel rows larger than this are refused (a picture's memory when drawn).
    static constexpr std::size_t kMaxPixelBytes = 64u * 1024 * 1024;

    explicit CGraphPicture(const GraphSettings& settings = {});
    ~CGraphPicture() override;

    BOOL OnLButtonDown(QPainter* dc, UINT keyFlags, int x, int y) override;
    BOOL OnLButtonUp(QPainter* dc, UINT keyFlags, int x, int y) override;
    BOOL OnMouseMove(QPainter* dc, UINT keyFlags, int x, int y) override;
    int HitHandle(int x, int y) override;
    GraphRect* GetBoundRect(GraphRect* rect) override;
    int Save(ByteWriter& out) override;
    BOOL Load(DWORD page, QWidget* owner, DWORD id1, DWORD id2, const BYTE* data,
              int length) override;
    void Draw(QPainter* dc) override;

    // Makes the image from a bitmap placed with its top-left corner at (x, y). With limit
    // set the size is held to maxWidth × maxHeight: cut (top-left part kept) or, with scale,
    // the first dimension found too large fitted keeping the aspect. FALSE for a null bitmap
    // or when the image cannot be coded.
    BOOL SetBitmap(const QImage& bitmap, int x, int y, BOOL scale, int maxWidth, int maxHeight,
                   BOOL limit);
    void SaveToTemp();
    void LoadFromTemp();

    bool HasImage() const { return blockLength_ != 0; }
    DWORD GetImageBlockLength() const { return blockLength_; }
    bool IsUnsent() const { return unsent_ != 0; }
    // The temporary file's path, empty while there is none.
    QString TempPath() const;
    // The decoded picture (null without one); reads the block from its file.
    QImage DecodeImage();

  protected:
    CGraphPicture(DWORD typeId, const GraphSettings& settings);

  private:
    // Whether a block's head agrees with its data and the picture kind; the block is whole.
    bool BlockValid(std::span<const BYTE> block) const;
    void DropBlockFromMemory();
    void ForgetDecoded();

    GraphSettings settings_;
    std::vector<BYTE> block_;  // the block while in memory
    DWORD blockLength_ = 0;
    DWORD unsent_ = 0;
    std::unique_ptr<QTemporaryFile> tempFile_;
    // The picture decoded, and stretched to the size shown, kept while the image stays.
    QImage decoded_;
    QImage shown_;
    bool decodedMade_ = false;
};
