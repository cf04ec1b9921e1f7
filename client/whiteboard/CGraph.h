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
    // While one lives on a thread, objects drawn there that keep nothing yet draw directly:
    // a new object is drawn once, and what it keeps is made when it is drawn again.
    class DrawDirectly {
      public:
        DrawDirectly() { direct_ = true; }
        ~DrawDirectly() { direct_ = false; }
        DrawDirectly(const DrawDirectly&) = delete;
        DrawDirectly& operator=(const DrawDirectly&) = delete;
    };

    // Drags the whole object by the step from the last mouse point, or one point of it.
    void MoveTo(int x, int y);
    void MovePointTo(int index, int x, int y);
    void SetLastMouse(int x, int y) { lastX_ = x, lastY_ = y; }
    int GetGrabbedHandle() const { return grabbedHandle_; }

  protected:
    // Draws what paint draws (in page coordinates, within area) through what the object keeps
    // of it until its points or style change: a wide stroke or a filled, hatched or rounded
    // figure is rasterised once, kept as runs of whole pixels of one colour and written
    // straight into an image painted on (an image when its edges are smoothed). Drawings that
    // cover the pixels they touch wholly come out the same either way; without room in the
    // budget, onto a scaled painter or onto a widget, paint draws directly.
    void DrawKept(QPainter* dc, const QRect& area, const std::function<void(QPainter*)>& paint);
    void CreatePen();
    void DeletePen();
    void CreateBrush();
    void DeleteBrush();
    const QPen& Pen() const { return pen_; }
    const QBrush& Brush() const { return brush_; }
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
    QPen pen_;
    QBrush brush_;
    std::vector<DWORD> points_;
    int grabbedHandle_ = -1;
    int lastX_ = 0;
    int lastY_ = 0;
    DWORD background_ = 0;
    DWORD page_ = 0;
    std::uint32_t revision_ = 0;
    // A row's run of pixels of one colour, in page coordinates.
    struct KeptRun {
        int y;
        int x;
        int length;
        QRgb colour;
    };
    static thread_local bool direct_;
    void ReleaseKept();
    // The drawing as runs of whole pixels, or (with smoothed edges) as an image.
    std::vector<KeptRun> runs_;
    QImage kept_;
    QRect keptArea_;
    std::int64_t keptCharge_ = 0;
    bool keptMade_ = false;
    std::uint32_t keptRevision_ = 0;
};
