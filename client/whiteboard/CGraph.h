// The base of every whiteboard drawing object: style, packed points, the id pair that names
// the object on every member, its page and state flags, and the operations through which the
// whiteboard model handles any object.
#pragma once

#include <QBrush>
#include <QImage>
#include <QPen>
#include <QPoint>
#include <QRect>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "base/BaseTypes.h"
#include "shell/ColorRef.h"
#include "whiteboard/GraphRect.h"
#include "whiteboard/GraphTypes.h"
#include "whiteboard/LogFont.h"

class ByteReader;
class ByteWriter;
class QPainter;
class QWidget;

class CGraph {
  public:
    explicit CGraph(DWORD typeId);
    virtual ~CGraph();
    CGraph(const CGraph&) = delete;
    CGraph& operator=(const CGraph&) = delete;

    // Prepares a new or reloaded object: owner, ids, flags, page and style; the points are
    // emptied. The base ignores the font; reserved is always 0.
    virtual void Init(QWidget* owner, DWORD id1, DWORD id2, DWORD flags, COLORREF penColour,
                      COLORREF fillColour, int penStyle, int penWidth, int brushStyle,
                      const LOGFONTA& font, DWORD page, int reserved = 0);
    virtual void SetStyle(COLORREF penColour, COLORREF fillColour, int penStyle, int penWidth,
                          int brushStyle, const LOGFONTA& font);
    // Mouse events in whiteboard coordinates. FALSE ends the gesture: the model commits.
    virtual BOOL OnLButtonDown(QPainter* dc, UINT keyFlags, int x, int y);
    virtual BOOL OnLButtonUp(QPainter* dc, UINT keyFlags, int x, int y);
    virtual BOOL OnMouseMove(QPainter* dc, UINT keyFlags, int x, int y);
    virtual BOOL OnLButtonDblClk(QPainter* dc, UINT keyFlags, int x, int y);
    virtual BOOL OnRButtonDown(QPainter* dc, UINT keyFlags, int x, int y);
    virtual BOOL HitTest(int x, int y);
    // Index of the resize handle under the point, or -1.
    virtual int HitHandle(int x, int y);
    // The area the object covers, handles included.
    virtual GraphRect* GetBoundRect(GraphRect* rect);
    virtual int Reserved(int a, int b);
    // Appends the object's own record; its length in bytes.
    virtual int Save(ByteWriter& out);
    // Rebuilds the object from a record of its type. A record that does not hold together
    // (counts, lengths or sizes beyond what it carries) is refused whole: FALSE, and the
    // object is left as it was.
    virtual BOOL Load(DWORD page, QWidget* owner, DWORD id1, DWORD id2, const BYTE* data,
                      int length);
    virtual void Draw(QPainter* dc);

    DWORD GetType() const { return type_; }
    DWORD GetId1() const { return id1_; }
    DWORD GetId2() const { return id2_; }
    DWORD GetPage() const { return page_; }
    void SetPage(DWORD page) { page_ = page; }
    DWORD GetFlags() const { return flags_; }
    void SetFlags(DWORD flags) { flags_ = flags; }
    bool IsBackground() const { return background_ != 0; }
    QWidget* GetOwner() const { return owner_; }
    COLORREF GetPenColour() const { return penColour_; }
    COLORREF GetFillColour() const { return fillColour_; }
    int GetPenStyle() const { return static_cast<int>(penStyle_); }
    int GetPenWidth() const { return static_cast<int>(penWidth_); }
    int GetBrushStyle() const { return static_cast<int>(brushStyle_); }

    const std::vector<DWORD>& Points() const { return points_; }
    int PointCount() const { return static_cast<int>(points_.size()); }
    GraphPoint PointAt(int index) const { return UnpackPoint(points_.at(index)); }
    void SetPoint(int index, int x, int y) {
        points_.at(index) = PackPoint(x, y);
        ++revision_;
    }
    void AppendPoint(int x, int y) {
        points_.push_back(PackPoint(x, y));
        ++revision_;
    }
    void ClearPoints() {
        points_.clear();
        ++revision_;
    }
    // Moves on with every change of the points or the style: what an object keeps made from
    // them (a stroked outline, a decoded picture) is made again when it differs.
    std::uint32_t Revision() const { return revision_; }
    // GetBoundRect by value.
    GraphRect Bounds();

    // Bytes all objects keep in images of their drawings, at most.
    static constexpr std::int64_t kKeptImageBudget = 128LL * 1024 * 1024;
    static constexpr int kMaxKeptPixels = 512 * 512;
    static std::int64_t KeptImageBytes();
    // How Draw treats what objects keep of their drawings, on the thread it is called on.
    enum class DrawMode {
        // Made when missing or out of date, then used.
        kNormal,
        // Objects that keep nothing yet draw directly: a new object is drawn once, and what
        // it keeps is made when it is drawn again.
        kDirect,
        // Nothing is drawn: what objects keep (stroked runs, decoded and stretched pictures)
        // is made. Taken before a page is drawn in bands on several threads.
        kMakeOnly,
        // Objects change nothing of themselves, so that several threads may draw one object
        // at once (each into its own part of the page): what is kept is used, what is not is
        // drawn directly.
        kUseOnly,
    };
    // Sets the mode of the calling thread while it lives.
    class ScopedDrawMode {
      public:
        explicit ScopedDrawMode(DrawMode mode) : previous_(mode_) { mode_ = mode; }
        ~ScopedDrawMode() { mode_ = previous_; }
        ScopedDrawMode(const ScopedDrawMode&) = delete;
        ScopedDrawMode& operator=(const ScopedDrawMode&) = delete;

      private:
        DrawMode previous_;
    };
    class DrawDirectly : public ScopedDrawMode {
      public:
        DrawDirectly() : ScopedDrawMode(DrawMode::kDirect) {}
    };
    static DrawMode CurrentDrawMode() { return mode_; }
    // While one lives on a thread, the drawings objects make there are painted on one image
    // and painter kept for the while (cleared where each is made), not on a fresh image and
    // painter each: a page drawn for the first time makes hundreds.
    class MakeScratch {
      public:
        MakeScratch();
        ~MakeScratch();
        MakeScratch(const MakeScratch&) = delete;
        MakeScratch& operator=(const MakeScratch&) = delete;
        // The painter on the image's top-left size.width() x size.height() pixels, cleared
        // to transparent; null when the image cannot be had.
        QPainter* Begin(const QSize& size);
        const QImage& Image() const { return image_; }

      private:
        MakeScratch* previous_;
        QImage image_;
        std::unique_ptr<QPainter> painter_;
    };
    // Whether what the object keeps was made from its points and style as they are.
    bool KeptUpToDate() const { return keptMade_ && keptRevision_ == revision_; }
    // Whether a whole rendering drew the object directly, as it is now, without making what it
    // keeps: the first drawing of a page spares that work, the next one (or idle time) does it.
    bool DrawnWithoutKept() const { return drawnDirect_ && directRevision_ == revision_; }
    void NoteDrawnWithoutKept() {
        drawnDirect_ = true;
        directRevision_ = revision_;
    }
    void ForgetDrawnWithoutKept() { drawnDirect_ = false; }

    // Drags the whole object by the step from the last mouse point, or one point of it.
    void MoveTo(int x, int y);
    void MovePointTo(int index, int x, int y);
    void SetLastMouse(int x, int y) { lastX_ = x, lastY_ = y; }
    int GetGrabbedHandle() const { return grabbedHandle_; }

  protected:
    // Draws what paint draws (in page coordinates, within area) through what the object keeps
    // of it until its points or style change: a stroke or a filled, hatched or rounded figure
    // is rasterised once, kept as runs of whole pixels by colour and row and written straight
    // into an image painted on (an image when its edges are smoothed or its colours many).
    // Drawings that cover the pixels they touch wholly come out the same either way; without
    // room in the budget, onto a scaled painter or onto a widget, paint draws directly.
    void DrawKept(QPainter* dc, const QRect& area, const std::function<void(QPainter*)>& paint);
    // The pen and brush of the style, made for each drawing (nothing of the object changes
    // while it is drawn).
    QPen MakePen() const;
    QBrush MakeBrush() const;
    // Fills the handle square around a point in solid black.
    void DrawHandle(QPainter* dc, int index);
    // The first point whose handle square holds (x, y), or -1.
    int PointHandleTest(int x, int y) const;
    // The rectangle of points 0 and 1, normalised, inflated by pen width + 4; empty with
    // fewer than two points.
    GraphRect TwoPointBounds() const;

    // Record pieces: the 11-byte style head, the 6-byte line head and the counted points.
    void WriteStyleHead(ByteWriter& out) const;
    void WriteLineHead(ByteWriter& out) const;
    void WritePoints(ByteWriter& out) const;
    // A count and that many points; false when they are not all in the record.
    static bool ReadPoints(ByteReader& in, std::vector<DWORD>* points);

    struct StyleHead {
        COLORREF penColour = 0;
        int penStyle = 0;
        int penWidth = 0;
        COLORREF fillColour = 0;
        int brushStyle = 0;
    };
    static StyleHead ReadStyleHead(ByteReader& in);

    // The line record (line and pencil) and the shape record (boxes, circle, ellipse): the
    // record is checked whole before the object changes; fewer than minPoints points refuse it.
    int SaveLineRecord(ByteWriter& out);
    int SaveShapeRecord(ByteWriter& out);
    BOOL LoadLineRecord(DWORD page, QWidget* owner, DWORD id1, DWORD id2, const BYTE* data,
                        int length, int minPoints);
    BOOL LoadShapeRecord(DWORD page, QWidget* owner, DWORD id1, DWORD id2, const BYTE* data,
                         int length, int minPoints);

    void SetBackground(bool on) { background_ = on ? 1 : 0; }
    void SetGrabbedHandle(int index) { grabbedHandle_ = index; }
    void SetPoints(std::vector<DWORD> points) {
        points_ = std::move(points);
        ++revision_;
    }
    bool Has(DWORD flag) const { return (flags_ & flag) != 0; }
    void Clear(DWORD flag) { flags_ &= ~flag; }

  private:
    DWORD flags_ = 0;
    QWidget* owner_ = nullptr;
    DWORD id1_ = 0;
    DWORD id2_ = 0;
    DWORD type_ = 0;
    COLORREF penColour_ = kDefaultPenColour;
    COLORREF fillColour_ = kDefaultFillColour;
    DWORD brushStyle_ = kBrushHollow;
    DWORD penStyle_ = PS_SOLID;
    DWORD penWidth_ = kDefaultPenWidth;
    std::vector<DWORD> points_;
    int grabbedHandle_ = -1;
    int lastX_ = 0;
    int lastY_ = 0;
    DWORD background_ = 0;
    DWORD page_ = 0;
    std::uint32_t revision_ = 0;
    // The pixels of one colour of a drawing: for each row of the kept area (and one past the
    // last) the index of its first run in runs; a run is (length << 16 | x), x from the area's
    // left edge. Runs of one colour never overlap those of another, so colours are written
    // in any order.
    struct KeptColour {
        QRgb colour = 0;
        std::vector<std::uint32_t> rowStart;
        std::vector<std::uint32_t> runs;
    };
    static constexpr int kMaxKeptColours = 8;
    static thread_local DrawMode mode_;
    static thread_local MakeScratch* scratch_;
    void ReleaseKept();
    // Makes what the drawing keeps; false when it is to be drawn directly.
    bool MakeKept(const QRect& area, const std::function<void(QPainter*)>& paint);
    // Writes the kept runs into an image (device pixel = page pixel + offset) within clip.
    void WriteRuns(QImage* target, QPoint offset, const QRect& clip) const;
    // The drawing as runs of whole pixels by colour, or (with smoothed edges or many colours)
    // as an image.
    std::vector<KeptColour> colours_;
    QImage kept_;
    QRect keptArea_;
    std::int64_t keptCharge_ = 0;
    bool keptMade_ = false;
    std::uint32_t keptRevision_ = 0;
    bool drawnDirect_ = false;
    std::uint32_t directRevision_ = 0;
};
