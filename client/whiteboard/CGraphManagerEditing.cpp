// The model's editing: mouse gestures with the tools, the commit that turns a finished change
// into a record, style changes, pictures and text added from outside, and received records.
#include <QCoreApplication>
#include <QPainter>
#include <QThread>

#include "whiteboard/CGraphGroup.h"
#include "whiteboard/CGraphManager.h"
#include "whiteboard/CGraphPicture.h"
#include "whiteboard/CTextBoxGraph.h"
#include "whiteboard/GraphFactory.h"
#include "whiteboard/GraphRecord.h"

namespace {

constexpr DWORD kBeingHandled = kFlagCreating | kFlagMoving | kFlagEditing;

// Objects may own windows (a text box's edit); those die on the user-interface thread only.
bool OnInterfaceThread() {
    const QCoreApplication* app = QCoreApplication::instance();
    return !app || QThread::currentThread() == app->thread();
}

DWORD ToolObjectType(int tool) {
    switch (tool) {
        case CGraphManager::kToolPencil:
            return kGraphPencil;
        case CGraphManager::kToolLine:
            return kGraphLine;
        case CGraphManager::kToolRect:
            return kGraphRect;
        case CGraphManager::kToolRoundRect:
            return kGraphRoundRect;
        case CGraphManager::kToolCircle:
            return kGraphCircle;
        case CGraphManager::kToolEllipse:
            return kGraphEllipse;
        case CGraphManager::kToolText:
            return kGraphTextBox;
        default:
            return kGraphSelect;
    }
}

bool IsEditedTextBox(const CGraph* object) {
    return object && object->GetType() == kGraphTextBox && (object->GetFlags() & kFlagEditing);
}

}  // namespace

void CGraphManager::Discard(std::unique_ptr<CGraph> object) {
    if (!object) return;
    if (OnInterfaceThread())
        object.reset();
    else
        discarded_.push_back(std::move(object));
}

void CGraphManager::ReapLocked() {
    if (!discarded_.empty() && OnInterfaceThread()) discarded_.clear();
}

void CGraphManager::ReapDiscarded() {
    std::lock_guard guard(lock_);
    ReapLocked();
}

void CGraphManager::Flush(Outbox& out) {
    for (const Outgoing& o : out)
        if (send_) send_(o.record.data(), static_cast<int>(o.record.size()), o.toNetwork);
    out.clear();
}

void CGraphManager::InitBand() {
    selectBand_.Init(nullptr, 0, 0, kFlagCreating, 0, 0, PS_DOT, 1, kBrushHollow, font, page_, 0);
}

void CGraphManager::PassToCurrent(BOOL (CGraph::*event)(QPainter*, UINT, int, int), QPainter* dc,
                                  UINT keyFlags, int x, int y, Outbox* out) {
    if (!current_) return;
    if (!(current_->*event)(dc, keyFlags, x, y)) CommitLocked(out);
}

BOOL CGraphManager::PassEvent(BOOL (CGraph::*event)(QPainter*, UINT, int, int), QPainter* dc,
                              UINT keyFlags, int x, int y) {
    Outbox out;
    {
        std::lock_guard guard(lock_);
        PassToCurrent(event, dc, keyFlags, x, y, &out);
    }
    Flush(out);
    return TRUE;
}

void CGraphManager::FinishTypingLocked(Outbox* out) {
    if (!IsEditedTextBox(current_) || !OnInterfaceThread()) return;
    if (!static_cast<CTextBoxGraph*>(current_)->EndEdit()) CommitLocked(out);
}

BOOL CGraphManager::OnLButtonDown(QPainter* dc, UINT keyFlags, int x, int y) {
    Outbox out;
    {
        std::lock_guard guard(lock_);
        ReapLocked();
        // A press outside the text being typed ends the typing, whatever the tool.
        if (IsEditedTextBox(current_) && !current_->HitTest(x, y)) {
            if (!static_cast<CTextBoxGraph*>(current_)->EndEdit()) CommitLocked(&out);
        }
        if (tool == kToolObject) {
            if (current_ == &selectBand_) current_ = nullptr;
            if (!current_ || !current_->HitTest(x, y)) {
                if (current_) DropCurrentLocked(current_);
                current_ = nullptr;
                for (int i = ObjectCount() - 1; i >= 0; --i) {
                    CGraph* g = objects_[i].get();
                    if (g->GetPage() == page_ && !g->IsBackground() && g->HitTest(x, y)) {
                        current_ = g;
                        break;
                    }
                }
            }
            if (current_) {
                current_->SetFlags(current_->GetFlags() | kFlagSelected | kFlagMoving);
                // Out of the page image while it moves: it is drawn over it instead.
                RedrawAreaLocked(PaintArea(*current_));
            } else {
                InitBand();
                current_ = &selectBand_;
            }
        } else if (tool == kToolDelete) {
            InitBand();
            current_ = &selectBand_;
        } else if (const DWORD type = ToolObjectType(tool); type != kGraphSelect) {
            if (current_ && current_ != &selectBand_) DropCurrentLocked(current_);
            current_ = nullptr;
            if (ObjectCount() < kMaxStoredObjects) {
                auto object = CreateGraph(type, settings_);
                object->Init(owner_, ownUserId_, nextSequence_++,
                             type == kGraphPencil ? kFlagCreating : kFlagCreating | kFlagSelected,
                             penColour, fillColour, penStyle, penWidth, brushStyle, font, page_, 0);
                current_ = StoreLocked(std::move(object));
                lastRepaint_ = QRect(x, y, 0, 0);
            }
        }
        PassToCurrent(&CGraph::OnLButtonDown, dc, keyFlags, x, y, &out);
    }
    Flush(out);
    return TRUE;
}

BOOL CGraphManager::OnLButtonUp(QPainter* dc, UINT keyFlags, int x, int y) {
    return PassEvent(&CGraph::OnLButtonUp, dc, keyFlags, x, y);
}

BOOL CGraphManager::OnLButtonDblClk(QPainter* dc, UINT keyFlags, int x, int y) {
    return PassEvent(&CGraph::OnLButtonDblClk, dc, keyFlags, x, y);
}

BOOL CGraphManager::OnRButtonDown(QPainter* dc, UINT keyFlags, int x, int y) {
    return PassEvent(&CGraph::OnRButtonDown, dc, keyFlags, x, y);
}

BOOL CGraphManager::OnMouseMove(QPainter* dc, UINT keyFlags, int x, int y) {
    Outbox out;
    {
        std::lock_guard guard(lock_);
        if (current_ && (current_->GetFlags() & (kFlagCreating | kFlagMoving))) {
            const QRect before = current_->Bounds().ToQRect();
            const BOOL going = current_->OnMouseMove(dc, keyFlags, x, y);
            const QRect after = current_->Bounds().ToQRect().adjusted(
                -kRepaintMargin, -kRepaintMargin, kRepaintMargin, kRepaintMargin);
            lastRepaint_ = before.united(after);
            if (!going) CommitLocked(&out);
        }
    }
    Flush(out);
    return TRUE;
}

WhiteboardCursor CGraphManager::CursorAt(int x, int y) {
    std::lock_guard guard(lock_);
    switch (tool) {
        case kToolObject:
            if (current_ && current_ != &selectBand_) {
                if (current_->HitHandle(x, y) >= 0) return WhiteboardCursor::kSizeNeSw;
                if (current_->HitTest(x, y))
                    return IsEditedTextBox(current_) ? WhiteboardCursor::kText
                                                     : WhiteboardCursor::kSizeAll;
            }
            return WhiteboardCursor::kArrow;
        case kToolDelete:
            return WhiteboardCursor::kDelete;
        case kToolPencil:
            return WhiteboardCursor::kPencil;
        case kToolText:
            return WhiteboardCursor::kText;
        default:
            return WhiteboardCursor::kCross;
    }
}

void CGraphManager::OnCancelMode() {
    Outbox out;
    {
        std::lock_guard guard(lock_);
        FinishTypingLocked(&out);
        if (current_ && (current_->GetFlags() & kFlagCreating) && current_ != &selectBand_) {
            // Never sent: its number is given back when no later object took one, so that the
            // class hears no gap in this member's numbers.
            if (current_->GetId1() == ownUserId_ && current_->GetId2() + 1 == nextSequence_)
                --nextSequence_;
            // The object of this gesture, not merely the newest one: a received object may
            // have been stored since the press.
            RemoveObjectAt(IndexOf(current_));
        }
        CGraph* left = current_ != &selectBand_ ? current_ : nullptr;
        const QRect area = left ? PaintArea(*left) : QRect();
        current_ = nullptr;
        // An object whose move was abandoned is back in the page image.
        if (left && left->GetPage() == page_) RedrawAreaLocked(area);
    }
    Flush(out);
}

void CGraphManager::ApplyStyle(QPainter*) {
    Outbox out;
    {
        std::lock_guard guard(lock_);
        if (!current_ || current_ == &selectBand_) return;
        const QRect before = PaintArea(*current_);
        if (current_->GetType() == kGraphGroup) {
            static_cast<CGraphGroup*>(current_)->SetChildrenStyle(penColour, fillColour, penStyle,
                                                                  penWidth, brushStyle, font);
        } else {
            current_->SetStyle(penColour, fillColour, penStyle, penWidth, brushStyle, font);
            if (current_->GetType() == kGraphTextBox)
                static_cast<CTextBoxGraph*>(current_)->UpdateFont();
        }
        if (current_->GetPage() == page_) RedrawAreaLocked(before.united(PaintArea(*current_)));
        CommitLocked(&out);
    }
    Flush(out);
}

BOOL CGraphManager::AddPicture(const QImage& bitmap, int x, int y, BOOL scale, int cx, int cy,
                               BOOL limit, int page, BOOL background) {
    Outbox out;
    BOOL added = FALSE;
    {
        std::lock_guard guard(lock_);
        FinishTypingLocked(&out);
        if (current_) {
            if (current_ != &selectBand_) DropCurrentLocked(current_);
            current_ = nullptr;
        }
        if (ObjectCount() < kMaxStoredObjects) {
            auto picture = CreateGraph(background ? kGraphBackPicture : kGraphPicture, settings_);
            // Background pictures never go to the class: their numbers are of their own range,
            // so the numbers the class hears follow one another (RecordGaps.h).
            const DWORD number =
                background ? kBackgroundSequenceBase + backgroundSequence_ : nextSequence_;
            picture->Init(owner_, ownUserId_, number, 0, penColour, fillColour, penStyle, penWidth,
                          brushStyle, font, page < 0 ? page_ : static_cast<DWORD>(page), 0);
            // A refused bitmap leaves nothing to show or send, and takes no number.
            if (static_cast<CGraphPicture*>(picture.get())
                    ->SetBitmap(bitmap, x, y, scale, cx, cy, limit)) {
                ++(background ? backgroundSequence_ : nextSequence_);
                current_ = StoreLocked(std::move(picture));
                DrawAddedLocked(*current_);
                added = TRUE;
            }
        }
    }
    Flush(out);
    return added;
}

void CGraphManager::AddText(QPainter* dc, std::string_view text, int x, int y) {
    Outbox out;
    {
        std::lock_guard guard(lock_);
        FinishTypingLocked(&out);
        if (current_) {
            if (current_ != &selectBand_) DropCurrentLocked(current_);
            current_ = nullptr;
        }
        if (ObjectCount() < kMaxStoredObjects) {
            auto box = std::make_unique<CTextBoxGraph>();
            box->Init(owner_, ownUserId_, nextSequence_++, 0, penColour, fillColour, penStyle,
                      penWidth, brushStyle, font, page_, 0);
            CTextBoxGraph* added = box.get();
            StoreLocked(std::move(box));
            added->SetText(dc, text, x, y);
            added->SetFlags(kFlagSelected);
            current_ = added;
            DrawAddedLocked(*added);
        }
    }
    Flush(out);
}

void CGraphManager::Commit(QPainter*) {
    Outbox out;
    {
        std::lock_guard guard(lock_);
        CommitLocked(&out);
    }
    Flush(out);
}

void CGraphManager::CommitBandLocked(Outbox* out) {
    current_ = nullptr;
    const GraphRect band = selectBand_.Bounds();
    for (int i = 0; i < ObjectCount(); ++i) {
        CGraph* g = objects_[i].get();
        if (g->GetPage() != page_ || g->IsBackground()) continue;
        const GraphRect r = g->Bounds();
        if (tool == kToolObject) {
            const GraphRect u = band.United(r);
            if (u.IsEmpty()) break;
            if (u == band) {  // wholly inside the band
                current_ = g;
                g->SetFlags(g->GetFlags() | kFlagSelected);
                RedrawAreaLocked(PaintArea(*g));
                break;
            }
        } else if (tool == kToolDelete) {
            if (band.Intersects(r)) {
                const std::pair<DWORD, DWORD> ids{g->GetId1(), g->GetId2()};
                out->push_back({BuildDeleteRecord(page_, std::span(&ids, 1)), true});
                const QRect area = PaintArea(*g);
                RemoveObjectAt(i);
                RedrawAreaLocked(area);
                break;
            }
        } else {
            break;
        }
    }
}

void CGraphManager::CommitLocked(Outbox* out) {
    if (current_ == &selectBand_) {
        CommitBandLocked(out);
        return;
    }
    if (!current_) return;
    CGraph* object = current_;
    // Typing has ended once the edit is closed.
    if (object->GetType() == kGraphTextBox && !static_cast<CTextBoxGraph*>(object)->Edit().IsOpen())
        object->SetFlags(object->GetFlags() & ~kFlagEditing);
    // The object's own page: a background picture may be made for a page not shown.
    out->push_back({BuildObjectRecord(object->GetPage(), *object), !object->IsBackground()});
    if (!object->IsBackground()) object->SetFlags(object->GetFlags() | kFlagSelected);
    if (object->GetPage() == page_) RedrawAreaLocked(PaintArea(*object));
}

GraphApplyResult CGraphManager::ApplyRecord(const BYTE* record, int length, DWORD senderId) {
    ReceivedGraphRecord one;
    if (record && length > 0) one.bytes.assign(record, record + length);
    one.sender = senderId;
    return ApplyRecords(std::span(&one, 1)).front();
}

std::vector<GraphApplyResult> CGraphManager::ApplyRecords(
    std::span<const ReceivedGraphRecord> records) {
    std::vector<GraphApplyResult> results(records.size());
    std::lock_guard guard(lock_);
    ReapLocked();
    for (std::size_t i = 0; i < records.size(); ++i) {
        const auto& bytes = records[i].bytes;
        results[i] = ApplyRecordLocked(bytes.data(), static_cast<int>(bytes.size()));
    }
    return results;
}

GraphApplyResult CGraphManager::ApplyRecordLocked(const BYTE* record, int length) {
    GraphApplyResult result;
    if (!record || length <= 0) return result;
    const auto view = ReadGraphRecord(std::span(record, static_cast<std::size_t>(length)));
    if (!view) return result;
    result.accepted = true;
    result.page = view->page;
    if (view->type == kRecordDelete) {
        for (const auto& [id1, id2] : view->deletions) {
            CGraph* doomed = FindById(id1, id2);
            if (!doomed) continue;
            const bool shown = doomed->GetPage() == page_;
            const QRect area = PaintArea(*doomed);
            RemoveObjectAt(IndexOf(doomed));
            if (shown) RedrawAreaLocked(area);
        }
    } else if (view->type == kRecordClear) {
        if (view->scope == kClearThisPage)
            ClearPageLocked(view->page);
        else
            ClearAllLocked();
    } else if (view->type != kRecordNoOperation && view->type != kRecordTurnPage) {
        const BYTE* data = view->data.data();
        const int size = static_cast<int>(view->data.size());
        CGraph* found = FindById(view->id1, view->id2);
        if (found && (found->GetFlags() & kFlagEditing)) {
            // Being typed into here: the local text wins and is sent when typing ends.
        } else if (found && found->GetType() == view->type) {
            // Reloaded where it stands, so it keeps its place in the painting order; a
            // record that does not hold together leaves it as it was.
            const bool wasShown = found->GetPage() == page_;
            const QRect before = PaintArea(*found);
            if (found->Load(view->page, owner_, view->id1, view->id2, data, size)) {
                QRect area = wasShown ? before : QRect();
                if (found->GetPage() == page_) area = area.united(PaintArea(*found));
                RedrawAreaLocked(area);
            }
        } else if (!found && ObjectCount() >= kMaxStoredObjects) {
            result.refused = true;
        } else if (auto fresh = CreateGraph(view->type, settings_);
                   fresh && fresh->Load(view->page, owner_, view->id1, view->id2, data, size)) {
            if (found) {
                // The pair now names an object of another type (its creator started
                // again): the new object takes the old one's place.
                if (current_ == found) current_ = nullptr;
                const int index = IndexOf(found);
                const QRect before = found->GetPage() == page_ ? PaintArea(*found) : QRect();
                IndexRemove(found);
                std::unique_ptr<CGraph> old = std::move(objects_[index]);
                objects_[index] = std::move(fresh);
                IndexAdd(objects_[index].get());
                Discard(std::move(old));
                CGraph& now = *objects_[index];
                RedrawAreaLocked(now.GetPage() == page_ ? before.united(PaintArea(now)) : before);
            } else {
                DrawAddedLocked(*StoreLocked(std::move(fresh)));
            }
        }
    }
    result.otherPage = view->page != page_;
    return result;
}

void CGraphManager::Paint(QPainter* dc, const QRect& area) {
    if (!dc) return;
    std::lock_guard guard(lock_);
    ReapLocked();
    const QRect r = area.intersected(pageImage_.rect());
    if (r.isEmpty()) return;
    dc->drawImage(r.topLeft(), pageImage_, r);
    if (current_ && (current_ == &selectBand_ || (current_->GetFlags() & kBeingHandled)) &&
        current_->GetPage() == page_) {
        dc->save();
        dc->setClipRect(r, Qt::IntersectClip);
        current_->Draw(dc);
        dc->restore();
    }
}
