#include "whiteboard/CGraphManager.h"

#include <sys/mman.h>
#include <QFile>
#include <QPainter>
#include <QThread>

#include <algorithm>
#include <cstdlib>

#include "whiteboard/CGraphGroup.h"
#include "whiteboard/GraphFileReader.h"
#include "whiteboard/internal/BandWorkers.h"

namespace {

// The page image in memory of its own, on large pages where the system gives them: a whole
// rendering writes rows all over the page, and with small pages most rows of an object cost a
// translation miss of their own.
QImage MakePageImage(int width, int height) {
    constexpr std::size_t kLargePage = 2u << 20;
    const std::size_t stride = static_cast<std::size_t>(width) * sizeof(QRgb);
    const std::size_t bytes =
        (stride * static_cast<std::size_t>(height) + kLargePage - 1) / kLargePage * kLargePage;
    void* memory = std::aligned_alloc(kLargePage, bytes);
    if (!memory) return QImage(width, height, QImage::Format_RGB32);
#ifdef MADV_HUGEPAGE
    madvise(memory, bytes, MADV_HUGEPAGE);  // a hint: without large pages nothing changes
#endif
    return QImage(
        static_cast<uchar*>(memory), width, height, static_cast<qsizetype>(stride),
        QImage::Format_RGB32, [](void* m) { std::free(m); }, memory);
}

}  // namespace

CGraphManager::CGraphManager(const GraphSettings& settings)
    : font(DefaultWhiteboardFont()), settings_(settings) {}

CGraphManager::~CGraphManager() {
    workers_.reset();  // no job of its runs outside Run: nothing drawn is touched after this
    current_ = nullptr;
    index_.clear();
    objects_.clear();
    discarded_.clear();
}

void CGraphManager::Init(QWidget* owner, DWORD ownUserId, SendCallback send) {
    std::lock_guard guard(lock_);
    owner_ = owner;
    ownUserId_ = ownUserId;
    send_ = std::move(send);
    CreateImages();
}

void CGraphManager::CreateImages() {
    pageImage_ = MakePageImage(kPageWidth, kPageHeight);
    scratchImage_ = QImage(kPageWidth, kPageHeight, QImage::Format_RGB32);
    FillImage(&pageImage_);
    FillImage(&scratchImage_);
    NoteChanged(pageImage_.rect());
}

void CGraphManager::FillImage(QImage* image) const {
    if (!image->isNull()) image->fill(ColorFromRef(settings_.wbColor));
}

void CGraphManager::SetWhiteboardColour(COLORREF colour) {
    std::lock_guard guard(lock_);
    settings_.wbColor = colour;
}

DWORD CGraphManager::GetPage() const {
    std::lock_guard guard(lock_);
    return page_;
}

void CGraphManager::GotoPage(DWORD page) {
    Outbox out;
    {
        std::lock_guard guard(lock_);
        ReapLocked();
        FinishTypingLocked(&out);
        page_ = page;
        RenderPageLocked(false);
        current_ = nullptr;
    }
    Flush(out);
}

void CGraphManager::DeleteWhere(const std::function<bool(const CGraph&)>& doomed) {
    // One pass that keeps the survivors in order: clearing a full page stays linear.
    std::vector<std::unique_ptr<CGraph>> kept;
    kept.reserve(objects_.size());
    bool removed = false;
    for (auto& object : objects_) {
        if (doomed(*object)) {
            if (object.get() == current_) current_ = nullptr;
            Discard(std::move(object));
            removed = true;
        } else {
            kept.push_back(std::move(object));
        }
    }
    // Every survivor was moved into kept, so it always becomes the store; the objects
    // themselves did not move, so the index only changes when something was removed.
    objects_ = std::move(kept);
    if (removed) IndexRebuild();
}

void CGraphManager::RemoveObjectAt(int index) {
    if (index < 0 || index >= ObjectCount()) return;
    if (objects_[index].get() == current_) current_ = nullptr;
    std::unique_ptr<CGraph> doomed = std::move(objects_[index]);
    objects_.erase(objects_.begin() + index);
    IndexRemove(doomed.get());
    Discard(std::move(doomed));
}

void CGraphManager::ClearPage(DWORD page) {
    std::lock_guard guard(lock_);
    ClearPageLocked(page);
}

void CGraphManager::ClearPageLocked(DWORD page) {
    current_ = nullptr;
    DeleteWhere([page](const CGraph& g) { return g.GetPage() == page && !g.IsBackground(); });
    if (page == page_ && !pageImage_.isNull())
        RenderPageLocked(true);  // only background objects are left on the page
}

void CGraphManager::ClearAll() {
    std::lock_guard guard(lock_);
    ClearAllLocked();
}

void CGraphManager::ClearAllLocked() {
    current_ = nullptr;
    for (auto& object : objects_)
        Discard(std::move(object));
    objects_.clear();
    IndexRebuild();
    FillImage(&pageImage_);
    stale_ = false;
    NoteChanged(pageImage_.rect());
}

void CGraphManager::RemoveBackPictures() {
    {
        std::lock_guard guard(lock_);
        DeleteWhere([](const CGraph& g) { return g.IsBackground(); });
    }
    GotoPage(GetPage());
}

int CGraphManager::FindObject(DWORD id1, DWORD id2) const {
    for (int i = 0; i < ObjectCount(); ++i)
        if (objects_[i]->GetId1() == id1 && objects_[i]->GetId2() == id2) return i;
    return -1;
}

namespace {
std::uint64_t PairKey(DWORD id1, DWORD id2) {
    return (static_cast<std::uint64_t>(id1) << 32) | id2;
}
}  // namespace

CGraph* CGraphManager::FindById(DWORD id1, DWORD id2) const {
    const auto it = index_.find(PairKey(id1, id2));
    if (it == index_.end()) return nullptr;
    CGraph* g = it->second;
    if (g->GetId1() == id1 && g->GetId2() == id2) return g;
    // Ids changed behind the model's back (an object initialised again where it stands): the
    // store is searched, as it always answers truly.
    const int i = FindObject(id1, id2);
    return i >= 0 ? objects_[i].get() : nullptr;
}

void CGraphManager::IndexAdd(CGraph* object) {
    if (!index_.emplace(PairKey(object->GetId1(), object->GetId2()), object).second) ++sharedPairs_;
}

void CGraphManager::IndexRemove(CGraph* object) {
    const auto it = index_.find(PairKey(object->GetId1(), object->GetId2()));
    if (it == index_.end() || it->second != object) {
        if (it == index_.end() || sharedPairs_ == 0)
            IndexRebuild();  // ids changed in place
        else
            --sharedPairs_;
        return;
    }
    index_.erase(it);
    if (sharedPairs_ == 0) return;
    const int next = FindObject(object->GetId1(), object->GetId2());
    if (next >= 0) {
        index_.emplace(PairKey(object->GetId1(), object->GetId2()), objects_[next].get());
        --sharedPairs_;
    }
}

void CGraphManager::IndexRebuild() {
    index_.clear();
    sharedPairs_ = 0;
    index_.reserve(objects_.size());
    for (const auto& object : objects_)
        IndexAdd(object.get());
}

int CGraphManager::IndexOf(const CGraph* object) const {
    // From the newest end: what is handled and changed most is usually recent.
    for (int i = ObjectCount() - 1; i >= 0; --i)
        if (objects_[i].get() == object) return i;
    return -1;
}

CGraph* CGraphManager::StoreLocked(std::unique_ptr<CGraph> object) {
    objects_.push_back(std::move(object));
    CGraph* stored = objects_.back().get();
    IndexAdd(stored);
    return stored;
}

CGraph* CGraphManager::AddObject(std::unique_ptr<CGraph> object) {
    std::lock_guard guard(lock_);
    return StoreLocked(std::move(object));
}

void CGraphManager::FillBackground(QPainter* dc) {
    if (dc) dc->fillRect(QRect(0, 0, kPageWidth, kPageHeight), ColorFromRef(settings_.wbColor));
}

bool CGraphManager::SkippedInPage(const CGraph& object) const {
    // Text being typed shows in its edit window; its text changes on the interface thread
    // outside the lock, so page renderings (on any thread) leave it out.
    if (object.GetFlags() & kFlagEditing) return true;
    return &object == current_ &&
           (object.GetFlags() & (kFlagCreating | kFlagMoving | kFlagEditing)) != 0;
}

void CGraphManager::ForEachDrawn(const CGraph* skip, const std::function<void(CGraph&)>& fn) const {
    for (int layer = 0; layer < 2; ++layer) {
        const bool background = layer == 0;
        for (const auto& object : objects_)
            if (object->GetPage() == page_ && object->IsBackground() == background &&
                object.get() != skip && !(object->GetFlags() & kFlagEditing))
                fn(*object);
    }
}

void CGraphManager::DrawLayers(QPainter* dc, const CGraph* skip) const {
    ForEachDrawn(skip, [dc](CGraph& g) { g.Draw(dc); });
}

void CGraphManager::NoteChanged(const QRect& area) {
    changed_ = changed_.united(area.intersected(QRect(0, 0, kPageWidth, kPageHeight)));
}

QRect CGraphManager::TakeChangedArea() {
    std::lock_guard guard(lock_);
    const QRect area = changed_;
    changed_ = QRect();
    return area;
}

void CGraphManager::SetShown(bool shown) {
    std::lock_guard guard(lock_);
    shown_ = shown;
    if (shown_ && stale_) RenderPageLocked(false);
}

const QImage& CGraphManager::PageImage() {
    std::lock_guard guard(lock_);
    if (stale_) {
        const bool shown = shown_;
        shown_ = true;
        RenderPageLocked(false);
        shown_ = shown;
    }
    return pageImage_;
}

void CGraphManager::RenderPageLocked(bool exceptCurrentAlways) {
    if (pageImage_.isNull()) return;
    if (!shown_) {
        stale_ = true;
        return;
    }
    stale_ = false;
    const CGraph* skip = nullptr;
    if (current_ && (exceptCurrentAlways ||
                     (current_->GetFlags() & (kFlagCreating | kFlagMoving | kFlagEditing)) != 0))
        skip = current_;
    const int threads = RenderThreadsFor(ObjectCount());
    if (threads > 1) {
        DrawBandsLocked(skip, threads);
    } else {
        FillImage(&pageImage_);
        const CGraph::MakeScratch scratch;
        QPainter painter(&pageImage_);
        ForEachDrawn(skip, [&painter](CGraph& g) {
            if (DrawsDirectlyOnce(g)) {
                const CGraph::DrawDirectly once;
                g.Draw(&painter);
            } else {
                g.Draw(&painter);
            }
        });
    }
    NoteChanged(pageImage_.rect());
}

void CGraphManager::SetRenderThreads(int threads) {
    std::lock_guard guard(lock_);
    renderThreads_ = std::clamp(threads, 0, kMaxRenderThreads);
}

int CGraphManager::RenderThreadsFor(int objects) const {
    if (renderThreads_ > 0) return renderThreads_;
    if (objects < kMinBandedObjects) return 1;
    // The cores this process may run on (a narrowed affinity counts, not the machine's).
    return std::clamp(QThread::idealThreadCount(), 1, kMaxRenderThreads);
}

namespace {

// Objects whose drawing is kept from their points and style alone (no file, no decoder), so
// that several of them may make it at once on different threads.
bool MadeFromStyleAlone(const CGraph& object) {
    const DWORD type = object.GetType();
    return type >= kGraphPencil && type <= kGraphEllipse;
}

}  // namespace

bool CGraphManager::DrawsDirectlyOnce(CGraph& object) {
    if (!MadeFromStyleAlone(object) || object.KeptUpToDate() || object.DrawnWithoutKept())
        return false;
    object.NoteDrawnWithoutKept();
    return true;
}

void CGraphManager::MakeKeptLocked(const std::vector<CGraph*>& toMake, int threads) {
    if (toMake.empty()) return;
    const auto make = [&](int piece, int makers) {
        const CGraph::ScopedDrawMode mode(CGraph::DrawMode::kMakeOnly);
        const CGraph::MakeScratch scratch;
        QImage nowhere(1, 1, QImage::Format_RGB32);
        QPainter painter(&nowhere);
        for (std::size_t i = static_cast<std::size_t>(piece); i < toMake.size();
             i += static_cast<std::size_t>(makers))
            toMake[i]->Draw(&painter);
    };
    if (threads <= 1) {
        make(0, 1);
        return;
    }
    if (!workers_ || workers_->Threads() != threads)
        workers_ = std::make_unique<BandWorkers>(threads);
    const int makers = std::min(threads * kBandsPerThread, static_cast<int>(toMake.size()));
    workers_->Run(makers, [&](int piece) { make(piece, makers); });
}

bool CGraphManager::KeepDrawings(int most) {
    std::lock_guard guard(lock_);
    std::vector<CGraph*> toMake;
    bool more = false;
    for (const auto& object : objects_) {
        CGraph& g = *object;
        if (g.GetPage() != page_ || !MadeFromStyleAlone(g) || SkippedInPage(g) ||
            g.KeptUpToDate() || !g.DrawnWithoutKept())
            continue;
        if (static_cast<int>(toMake.size()) >= most) {
            more = true;
            break;
        }
        toMake.push_back(&g);
    }
    MakeKeptLocked(toMake, RenderThreadsFor(ObjectCount()));
    // Tried once: an object that may keep nothing (too large, no room left) is not offered
    // again until a whole rendering draws it anew.
    for (CGraph* g : toMake)
        g->ForgetDrawnWithoutKept();
    return more;
}

void CGraphManager::DrawBandsLocked(const CGraph* skip, int threads) {
    if (!workers_ || workers_->Threads() != threads)
        workers_ = std::make_unique<BandWorkers>(threads);
    // What every band draws, in layer order, with the area each can touch. What objects keep
    // of their drawings is made first, so that the bands only read it.
    struct Drawn {
        CGraph* object;
        QRect area;
    };
    std::vector<Drawn> drawn;
    drawn.reserve(objects_.size());
    std::vector<CGraph*> toMake;
    {
        const CGraph::ScopedDrawMode make(CGraph::DrawMode::kMakeOnly);
        QImage nowhere(1, 1, QImage::Format_RGB32);
        QPainter painter(&nowhere);
        ForEachDrawn(skip, [&](CGraph& g) {
            // Drawn directly in the bands the first time (kUseOnly draws what keeps nothing);
            // made here the next time.
            if (MadeFromStyleAlone(g)) {
                if (!g.KeptUpToDate() && !DrawsDirectlyOnce(g)) toMake.push_back(&g);
            } else {
                g.Draw(&painter);  // pictures decode here, on this thread
            }
            // A band the object's drawing does not reach leaves it out; an object without
            // bounds is offered to every band, as a whole rendering would draw it.
            const QRect area = InkArea(g);
            drawn.push_back({&g, area.isEmpty() ? pageImage_.rect() : area});
        });
    }
    // Objects drawn directly before are made now: shared out among the threads, each object
    // made by one.
    MakeKeptLocked(toMake, threads);
    const int bands = std::min(threads * kBandsPerThread, kPageHeight);
    uchar* const bits = pageImage_.bits();
    const qsizetype stride = pageImage_.bytesPerLine();
    const QImage::Format format = pageImage_.format();
    const QColor colour = ColorFromRef(settings_.wbColor);
    workers_->Run(bands, [&](int band) {
        const int top = kPageHeight * band / bands;
        const QRect rows(0, top, kPageWidth, kPageHeight * (band + 1) / bands - top);
        // Each band paints through an image of its own over the page's pixels (one image
        // takes one painter at a time), clipped to its rows.
        QImage view(bits, kPageWidth, kPageHeight, stride, format);
        const CGraph::ScopedDrawMode use(CGraph::DrawMode::kUseOnly);
        QPainter painter(&view);
        painter.setClipRect(rows);
        painter.fillRect(rows, colour);
        for (const Drawn& d : drawn)
            if (d.area.intersects(rows)) d.object->Draw(&painter);
    });
}

QRect CGraphManager::PaintArea(CGraph& object) {
    // Handles and selection frames reach a little beyond the bounds.
    constexpr int kReach = kHandleHalf + 2;
    const GraphRect b = object.Bounds();
    if (b.IsEmpty()) return {};
    return b.ToQRect().adjusted(-kReach, -kReach, kReach + 1, kReach + 1);
}

QRect CGraphManager::InkArea(CGraph& object) {
    // A stroke or figure paints nothing further from its points than half its pen (rounded
    // out, and kInkSlack more for the painter's own rounding); handles and the selection
    // frame reach further.
    if (!MadeFromStyleAlone(object) || (object.GetFlags() & kFlagSelected) ||
        object.PointCount() == 0)
        return PaintArea(object);
    GraphPoint p = object.PointAt(0);
    int left = p.x;
    int top = p.y;
    int right = p.x;
    int bottom = p.y;
    for (int i = 1; i < object.PointCount(); ++i) {
        p = object.PointAt(i);
        left = std::min(left, p.x);
        right = std::max(right, p.x);
        top = std::min(top, p.y);
        bottom = std::max(bottom, p.y);
    }
    const int reach = (std::max(object.GetPenWidth(), 1) + 1) / 2 + kInkSlack;
    return QRect(QPoint(left - reach, top - reach), QPoint(right + reach, bottom + reach));
}

void CGraphManager::RedrawAreaLocked(const QRect& area) {
    if (pageImage_.isNull()) return;
    const QRect r = area.intersected(pageImage_.rect());
    if (r.isEmpty()) return;
    if (!shown_ || stale_) {
        stale_ = true;
        return;
    }
    QPainter painter(&pageImage_);
    painter.setClipRect(r);
    painter.fillRect(r, ColorFromRef(settings_.wbColor));
    for (int layer = 0; layer < 2; ++layer) {
        const bool background = layer == 0;
        for (const auto& object : objects_) {
            CGraph& g = *object;
            if (g.GetPage() != page_ || g.IsBackground() != background || SkippedInPage(g))
                continue;
            if (InkArea(g).intersects(r)) g.Draw(&painter);
        }
    }
    NoteChanged(r);
}

void CGraphManager::DrawAddedLocked(CGraph& object) {
    if (object.GetPage() != page_ || pageImage_.isNull() || SkippedInPage(object)) return;
    if (!shown_ || stale_) {
        stale_ = true;
        return;
    }
    const QRect area = PaintArea(object);
    if (object.IsBackground()) {
        RedrawAreaLocked(area);  // beneath the drawings
        return;
    }
    QPainter painter(&pageImage_);
    const CGraph::DrawDirectly once;
    object.Draw(&painter);
    NoteChanged(area);
}

void CGraphManager::RenderPage() {
    std::lock_guard guard(lock_);
    RenderPageLocked(false);
}

void CGraphManager::RenderPageExceptCurrent() {
    std::lock_guard guard(lock_);
    RenderPageLocked(true);
}

void CGraphManager::DrawPageObjects(QPainter* dc) {
    if (!dc) return;
    std::lock_guard guard(lock_);
    DrawLayers(dc, nullptr);
}

void CGraphManager::BlitPage(QPainter* dc) {
    if (!dc) return;
    std::lock_guard guard(lock_);
    dc->drawImage(QPoint(0, 0), pageImage_);
}

void CGraphManager::ComposeCurrent(QPainter* dc, QRect area) {
    std::lock_guard guard(lock_);
    if (pageImage_.isNull()) return;
    area = area.intersected(pageImage_.rect());
    lastRepaint_ = area;
    {
        QPainter scratch(&scratchImage_);
        scratch.setCompositionMode(QPainter::CompositionMode_Source);
        scratch.drawImage(area.topLeft(), pageImage_, area);
        scratch.setCompositionMode(QPainter::CompositionMode_SourceOver);
        if (current_) {
            scratch.setClipRect(area);
            current_->Draw(&scratch);
        }
    }
    if (dc) dc->drawImage(area.topLeft(), scratchImage_, area);
}

void CGraphManager::DropCurrent(QPainter* dc, CGraph* object) {
    std::lock_guard guard(lock_);
    if (!object || pageImage_.isNull()) return;
    DropCurrentLocked(object);
    if (dc) {
        const QRect r = object->Bounds().ToQRect().intersected(pageImage_.rect());
        dc->drawImage(r.topLeft(), pageImage_, r);
    }
}

void CGraphManager::DropCurrentLocked(CGraph* object) {
    if (!object) return;
    const QRect before = PaintArea(*object);
    object->SetFlags(0);
    // Its handles go, and an object that was out of the page image comes back in its place
    // in the layer order.
    if (object->GetPage() == page_) RedrawAreaLocked(before.united(PaintArea(*object)));
}

void CGraphManager::RecreateImages(QPainter* dc) {
    std::lock_guard guard(lock_);
    CreateImages();
    RenderPageLocked(false);
    if (dc) DrawLayers(dc, nullptr);
}

BOOL CGraphManager::LoadGraphFile(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly) || file.size() > static_cast<qint64>(kMaxGraphFileBytes))
        return FALSE;
    const QByteArray bytes = file.readAll();
    const std::span<const BYTE> data(reinterpret_cast<const BYTE*>(bytes.constData()),
                                     static_cast<std::size_t>(bytes.size()));
    if (data.size() < sizeof(DWORD) || data[0] != (kGraphFileMagic & 0xFF) ||
        data[1] != ((kGraphFileMagic >> 8) & 0xFF) || data[2] != ((kGraphFileMagic >> 16) & 0xFF) ||
        data[3] != (kGraphFileMagic >> 24))
        return FALSE;  // a foreign file leaves the model untouched

    std::lock_guard guard(lock_);
    if (current_) {
        if (current_ != &selectBand_) DropCurrentLocked(current_);
        current_ = nullptr;
    }
    auto content = ReadGraphFile(data, page_, owner_);
    if (!content) return FALSE;
    if (content->entryCount == 0) return TRUE;
    auto group = std::make_unique<CGraphGroup>();
    group->Init(owner_, ownUserId_, nextSequence_++, 0, penColour, fillColour, penStyle, penWidth,
                brushStyle, font, page_, 0);
    group->AppendPoint(0, 0);
    group->AppendPoint(content->secondCorner.x - content->firstCorner.x,
                       content->secondCorner.y - content->firstCorner.y);
    for (auto& child : content->children)
        group->AddChild(std::move(child));
    CGraphGroup* added = group.get();
    StoreLocked(std::move(group));
    added->Prepare();
    current_ = added;
    return TRUE;
}
