#include "whiteboard/CGraphManager.h"

#include <QFile>
#include <QPainter>

#include "whiteboard/CGraphGroup.h"
#include "whiteboard/GraphFileReader.h"

CGraphManager::CGraphManager(const GraphSettings& settings)
    : font(DefaultWhiteboardFont()), settings_(settings) {}

CGraphManager::~CGraphManager() {
    current_ = nullptr;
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
    pageImage_ = QImage(kPageWidth, kPageHeight, QImage::Format_RGB32);
    scratchImage_ = QImage(kPageWidth, kPageHeight, QImage::Format_RGB32);
    FillImage(&pageImage_);
    FillImage(&scratchImage_);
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
    for (int i = ObjectCount() - 1; i >= 0; --i)
        if (doomed(*objects_[i])) RemoveObjectAt(i);
}

void CGraphManager::RemoveObjectAt(int index) {
    if (index < 0 || index >= ObjectCount()) return;
    if (objects_[index].get() == current_) current_ = nullptr;
    std::unique_ptr<CGraph> doomed = std::move(objects_[index]);
    objects_.erase(objects_.begin() + index);
    Discard(std::move(doomed));
}

void CGraphManager::ClearPage(DWORD page) {
    std::lock_guard guard(lock_);
    current_ = nullptr;
    DeleteWhere([page](const CGraph& g) { return g.GetPage() == page && !g.IsBackground(); });
    if (page == page_ && !pageImage_.isNull())
        RenderPageLocked(true);  // only background objects are left on the page
}

void CGraphManager::ClearAll() {
    std::lock_guard guard(lock_);
    current_ = nullptr;
    for (int i = ObjectCount() - 1; i >= 0; --i)
        RemoveObjectAt(i);
    FillImage(&pageImage_);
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

CGraph* CGraphManager::AddObject(std::unique_ptr<CGraph> object) {
    std::lock_guard guard(lock_);
    objects_.push_back(std::move(object));
    return objects_.back().get();
}

void CGraphManager::FillBackground(QPainter* dc) {
    if (dc) dc->fillRect(QRect(0, 0, kPageWidth, kPageHeight), ColorFromRef(settings_.wbColor));
}

void CGraphManager::DrawLayers(QPainter* dc, const CGraph* skip) const {
    for (int layer = 0; layer < 2; ++layer) {
        const bool background = layer == 0;
        // Text being typed shows in its edit window; its text changes on the interface
        // thread outside the lock, so page renderings (on any thread) leave it out.
        for (const auto& object : objects_)
            if (object->GetPage() == page_ && object->IsBackground() == background &&
                object.get() != skip && !(object->GetFlags() & kFlagEditing))
                object->Draw(dc);
    }
}

void CGraphManager::RenderPageLocked(bool exceptCurrentAlways) {
    if (pageImage_.isNull()) return;
    FillImage(&pageImage_);
    const CGraph* skip = nullptr;
    if (current_ && (exceptCurrentAlways ||
                     (current_->GetFlags() & (kFlagCreating | kFlagMoving | kFlagEditing)) != 0))
        skip = current_;
    QPainter painter(&pageImage_);
    DrawLayers(&painter, skip);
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
    object->SetFlags(0);
    if (pageImage_.isNull()) return;
    FillImage(&pageImage_);
    QPainter painter(&pageImage_);
    DrawLayers(&painter, object);
    if (object->GetPage() == page_) object->Draw(&painter);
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
        current_->SetFlags(0);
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
    objects_.push_back(std::move(group));
    added->Prepare();
    current_ = added;
    return TRUE;
}
