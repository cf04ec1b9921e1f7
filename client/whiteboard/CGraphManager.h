// The content of one member's whiteboard: every drawing object of every page, the page shown,
// the style for new objects, the object under manipulation and two off-screen page images.
// Records may be applied on any thread while the user-interface thread draws and edits: the
// lock serialises both; it is not re-entrant. The model draws only into its own images, never
// into a widget.
//
// The page image is kept up to date piece by piece: a new object is drawn alone on top, a
// changed or removed object has its old and new areas drawn again (with every object that
// crosses them, in layer order); only a page turn, a clear or a new page colour draws the whole
// page. The object being handled (created, moved, typed into) stays out of the page image and
// is drawn over it when the window paints. Objects are found by their id pair through an
// index, so applying a record costs the same on a full page as on an empty one. While the page
// is not shown (SetShown(false)) nothing is drawn: the image is made whole when it is shown or
// read again.
#pragma once

#include <QImage>
#include <QRect>
#include <QString>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <span>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "whiteboard/CGraph.h"
#include "whiteboard/CGraphSelect.h"
#include "whiteboard/GraphSettings.h"

class BandWorkers;
class QPainter;
class QWidget;

// What the cursor shows over a point of the page.
enum class WhiteboardCursor { kArrow, kDelete, kCross, kPencil, kSizeAll, kSizeNeSw, kText };

// What applying a received record came to.
struct GraphApplyResult {
    // The record was whole and read; a short or inconsistent record changes nothing.
    bool accepted = false;
    DWORD page = 0;
    // The record's page is not the page shown.
    bool otherPage = false;
    // An object record that would have gone beyond the objects a receiver keeps.
    bool refused = false;
};

// A received record owned until it is applied.
struct ReceivedGraphRecord {
    std::vector<BYTE> bytes;
    DWORD sender = 0;
};

class CGraphManager {
  public:
    static constexpr int kPageWidth = 1200;
    static constexpr int kPageHeight = 1700;

    // Tools.
    static constexpr int kToolObject = 3000;
    static constexpr int kToolDelete = 3001;
    static constexpr int kToolPencil = 3002;
    static constexpr int kToolLine = 3003;
    static constexpr int kToolRect = 3004;
    static constexpr int kToolRoundRect = 3005;
    static constexpr int kToolCircle = 3006;
    static constexpr int kToolEllipse = 3007;
    static constexpr int kToolText = 3008;

    // Objects a receiver keeps at most; records that would add more are dropped.
    static constexpr int kMaxStoredObjects = 100000;
    // Growth of a moving object's repaint area, in pixels.
    static constexpr int kRepaintMargin = 5;

    // Receives every record this member produces.
    using SendCallback = std::function<void(const BYTE* record, int length, BOOL toNetwork)>;

    explicit CGraphManager(const GraphSettings& settings = {});
    virtual ~CGraphManager();
    CGraphManager(const CGraphManager&) = delete;
    CGraphManager& operator=(const CGraphManager&) = delete;

    // Stores owner, own user id and send callback; creates both page images and fills the
    // page image with the page colour.
    void Init(QWidget* owner, DWORD ownUserId, SendCallback send);

    DWORD GetPage() const;
    // Shows a page: renders it and forgets the current object (which keeps its flags).
    void GotoPage(DWORD page);
    // Deletes the drawings of a page; its background pictures stay.
    void ClearPage(DWORD page);
    // Deletes every object of every page.
    void ClearAll();
    void RemoveBackPictures();
    // Index of the first object with the id pair, or -1. Call under the lock.
    int FindObject(DWORD id1, DWORD id2) const;
    // The first object with the id pair, or null, through the index. Call under the lock.
    CGraph* FindById(DWORD id1, DWORD id2) const;

    // Rendering. Each takes the lock.
    void FillBackground(QPainter* dc);
    // Page image := page colour, background objects, other objects, leaving out the current
    // object while it is being created, moved or edited.
    void RenderPage();
    // The same, leaving out the current object whatever its flags.
    void RenderPageExceptCurrent();
    // Draws the current page's objects in layer order onto dc.
    void DrawPageObjects(QPainter* dc);
    void BlitPage(QPainter* dc);
    // Copies area of the page image into the scratch image, draws the current object there
    // and copies the area to dc.
    void ComposeCurrent(QPainter* dc, QRect area);
    // Puts object (the current one) on top of the page image with its flags cleared, and
    // copies its bounds to dc.
    void DropCurrent(QPainter* dc, CGraph* object);
    // Makes both images anew (after the page colour changed), renders and draws onto dc.
    void RecreateImages(QPainter* dc);
    // Whether the page is on screen. While it is not, changes draw nothing; showing it again
    // renders the page once.
    void SetShown(bool shown);
    // The area of the page image (page coordinates) changed since the last call, and empties
    // it: what the window has to repaint.
    QRect TakeChangedArea();
    // A whole rendering draws an object it has not drawn before (as it is now) directly onto
    // the page image, without making what the object keeps of its drawing: the first drawing
    // of a received page costs its drawing alone. What is kept is made by the next whole
    // rendering, by a change's redraw of the object's area, or here: at most `most` such
    // objects of the page shown get theirs made (on the band threads when the model draws in
    // bands). True while some are left; for idle time. Takes the lock.
    bool KeepDrawings(int most);

    // Reads a whiteboard file into a new group on the current page, which becomes the
    // current object. FALSE when the file cannot be read or is no whole whiteboard file.
    BOOL LoadGraphFile(const QString& path);

    // Editing, on the user-interface thread, in page coordinates. dc carries the window's
    // mapping (for the text box's in-place edit); it may be null. A gesture ends when the
    // current object answers FALSE: the object is committed. All return TRUE.
    BOOL OnLButtonDown(QPainter* dc, UINT keyFlags, int x, int y);
    BOOL OnLButtonUp(QPainter* dc, UINT keyFlags, int x, int y);
    BOOL OnMouseMove(QPainter* dc, UINT keyFlags, int x, int y);
    BOOL OnLButtonDblClk(QPainter* dc, UINT keyFlags, int x, int y);
    BOOL OnRButtonDown(QPainter* dc, UINT keyFlags, int x, int y);
    // Keys do not edit the whiteboard.
    void OnKeyDown(QPainter*, UINT, UINT, UINT) {}
    // The cursor for a point under the current tool.
    WhiteboardCursor CursorAt(int x, int y);
    // Abandons a gesture: an object being created is removed, the band dropped.
    void OnCancelMode();
    // Applies the style fields and font to the current object and commits it.
    void ApplyStyle(QPainter* dc);
    // Adds a picture made from bitmap at (x, y) on page (-1: the page shown); it becomes the
    // current object. FALSE, and nothing added or current, when the picture refuses it.
    BOOL AddPicture(const QImage& bitmap, int x, int y, BOOL scale, int cx, int cy, BOOL limit,
                    int page, BOOL background);
    // Adds a text box holding text at (x, y); it becomes the current, selected object.
    void AddText(QPainter* dc, std::string_view text, int x, int y);
    // Ends a gesture: the band selects or deletes, any other current object is written as a
    // record and handed to the send callback (outside the lock).
    void Commit(QPainter* dc);

    // Applies a record another member sent (any thread). Object records create or reload the
    // object named by their id pair; a stored object of another type is replaced. Records
    // that do not hold together are dropped whole.
    GraphApplyResult ApplyRecord(const BYTE* record, int length, DWORD senderId);
    // Applies records in order under one taking of the lock; result i answers records[i].
    std::vector<GraphApplyResult> ApplyRecords(std::span<const ReceivedGraphRecord> records);

    // Paints area of the page image onto dc, with the current object on top while it is
    // being created, moved or edited (it is not in the page image then).
    void Paint(QPainter* dc, const QRect& area);
    // Destroys objects removed on other threads (they may own windows); user-interface
    // thread only, does nothing elsewhere.
    void ReapDiscarded();

    // Access for the editing and record code. Take the lock around anything that reads or
    // changes the store, the current object, the page or the images.
    std::mutex& Lock() { return lock_; }
    // Appends an object to the store (under the lock); the model owns it from now on.
    CGraph* AddObject(std::unique_ptr<CGraph> object);
    int ObjectCount() const { return static_cast<int>(objects_.size()); }
    CGraph* ObjectAt(int index) const { return objects_.at(index).get(); }
    CGraph* GetCurrentObject() const { return current_; }
    void SetCurrentObject(CGraph* object) { current_ = object; }
    // Removes and deletes the object at index (call under the lock).
    void RemoveObjectAt(int index);
    // The page image, made whole first when changes were held back while it was not shown.
    const QImage& PageImage();
    const QImage& ScratchImage() const { return scratchImage_; }
    // The id pair of the next object this member creates: (own id, sequence), then the
    // sequence moves on.
    DWORD TakeSequenceNumber() { return nextSequence_++; }
    // Background pictures (never sent to the class) are numbered from here.
    static constexpr DWORD kBackgroundSequenceBase = 0x80000000u;
    DWORD GetOwnUserId() const { return ownUserId_; }
    QWidget* GetOwner() const { return owner_; }
    const GraphSettings& Settings() const { return settings_; }
    // Takes the lock: receive threads fill pages with the colour.
    void SetWhiteboardColour(COLORREF colour);
    // Threads that draw a whole page together, in bands, the calling thread among them: 0 (the
    // default) takes one per core the process may use, at most kMaxRenderThreads; 1 draws on
    // the calling thread
    // alone. The page comes out the same, pixel for pixel, with any number. Takes the lock.
    void SetRenderThreads(int threads);
    static constexpr int kMaxRenderThreads = 8;
    // Bands per drawing thread: threads that finish early take the bands left.
    static constexpr int kBandsPerThread = 2;
    // Models holding fewer objects (all pages) draw on the calling thread alone.
    static constexpr int kMinBandedObjects = 64;
    // The part of the page an object's drawing can touch as it is now: for a stroke or figure
    // not selected, its points out by half its pen and kInkSlack pixels, tighter than its
    // bounds with handles; else those. A band of a whole rendering, or an area drawn again,
    // that the drawing does not reach leaves the object out: each drawing strokes the whole
    // object, however little of it shows.
    static QRect InkArea(CGraph& object);
    static constexpr int kInkSlack = 2;
    CGraphSelect& SelectBand() { return selectBand_; }
    const SendCallback& Sender() const { return send_; }

    // Style for new objects.
    COLORREF penColour = 0;
    COLORREF fillColour = 0xFF0000;
    int penStyle = 0;
    int penWidth = 2;
    int brushStyle = kBrushHollow;
    LOGFONTA font;
    int tool = kToolPencil;

  private:
    struct Outgoing {
        std::vector<BYTE> record;
        bool toNetwork = true;
    };
    using Outbox = std::vector<Outgoing>;

    void CommitLocked(Outbox* out);
    // Text being typed into the current text box is committed before the model lets go of
    // it (a page turn, a cancel, an added picture or text), so that it is neither lost nor
    // left in an edit nobody ends.
    void FinishTypingLocked(Outbox* out);
    void CommitBandLocked(Outbox* out);
    void Flush(Outbox& out);
    void DropCurrentLocked(CGraph* object);
    void InitBand();
    // Hands a mouse event to the current object; commits when it answers FALSE.
    void PassToCurrent(BOOL (CGraph::*event)(QPainter*, UINT, int, int), QPainter* dc,
                       UINT keyFlags, int x, int y, Outbox* out);
    // PassToCurrent under the lock, then what it committed is sent.
    BOOL PassEvent(BOOL (CGraph::*event)(QPainter*, UINT, int, int), QPainter* dc, UINT keyFlags,
                   int x, int y);
    // Destroys the object now on the user-interface thread, later elsewhere.
    void Discard(std::unique_ptr<CGraph> object);
    void ReapLocked();
    void CreateImages();
    void FillImage(QImage* image) const;
    // Calls fn for each object of the page a whole rendering draws, in layer order; skip (and
    // text being typed) is left out.
    void ForEachDrawn(const CGraph* skip, const std::function<void(CGraph&)>& fn) const;
    // Draws the page's objects in layer order; skip is left out.
    void DrawLayers(QPainter* dc, const CGraph* skip) const;
    void RenderPageLocked(bool exceptCurrentAlways);
    // The page's objects drawn in horizontal bands on the worker threads and this one.
    void DrawBandsLocked(const CGraph* skip, int threads);
    // Threads a whole rendering of objects objects uses.
    int RenderThreadsFor(int objects) const;
    // Makes what the objects keep of their drawings (strokes and figures only), shared out
    // among threads threads, each object made by one.
    void MakeKeptLocked(const std::vector<CGraph*>& toMake, int threads);
    // Whether a whole rendering draws object directly, without making what it keeps, and
    // notes that it did.
    static bool DrawsDirectlyOnce(CGraph& object);
    void DeleteWhere(const std::function<bool(const CGraph&)>& doomed);
    // The page image anew within area (page coordinates): page colour, then every object of
    // the page crossing it, in layer order, leaving out what RenderPage leaves out.
    void RedrawAreaLocked(const QRect& area);
    // The area an object's drawing can touch (its bounds with its handles).
    static QRect PaintArea(CGraph& object);
    // An object just stored on top of its layer: drawn alone over the page image when it is
    // the topmost thing there, else its area drawn again.
    void DrawAddedLocked(CGraph& object);
    // Whether a whole rendering would leave object out.
    bool SkippedInPage(const CGraph& object) const;
    // Store changes that keep the id index true.
    CGraph* StoreLocked(std::unique_ptr<CGraph> object);
    void IndexAdd(CGraph* object);
    void IndexRemove(CGraph* object);
    void IndexRebuild();
    int IndexOf(const CGraph* object) const;
    GraphApplyResult ApplyRecordLocked(const BYTE* record, int length);
    void ClearPageLocked(DWORD page);
    void ClearAllLocked();
    void NoteChanged(const QRect& area);

    GraphSettings settings_;
    std::vector<std::unique_ptr<CGraph>> objects_;
    QWidget* owner_ = nullptr;
    QImage pageImage_;
    QImage scratchImage_;
    QRect lastRepaint_;
    CGraphSelect selectBand_;
    CGraph* current_ = nullptr;
    DWORD nextSequence_ = 0;
    DWORD backgroundSequence_ = 0;
    DWORD ownUserId_ = 0;
    SendCallback send_;
    std::vector<std::unique_ptr<CGraph>> discarded_;
    mutable std::mutex lock_;
    DWORD page_ = 0;
    // (id1 << 32 | id2) -> the first stored object with the pair.
    std::unordered_map<std::uint64_t, CGraph*> index_;
    // Stored objects whose pair an earlier object holds already (then a removal looks for the
    // next holder).
    int sharedPairs_ = 0;
    QRect changed_;
    bool shown_ = true;
    int renderThreads_ = 0;
    // Made by the first banded rendering: shares its bands out among the pool's threads.
    std::unique_ptr<BandWorkers> workers_;
    // Changes were held back while the page was not shown.
    bool stale_ = false;
};
