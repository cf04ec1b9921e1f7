#include "panes/CMemberListCtrl.h"

#include <QContextMenuEvent>
#include <QHeaderView>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QResizeEvent>
#include <QStandardItemModel>
#include <QStyledItemDelegate>
#include <algorithm>
#include <cstring>

#include "config/CSysParam.h"
#include "panes/CSkinFormView.h"
#include "panes/internal/PaneIcons.h"
#include "panes/internal/PaneText.h"
#include "platform/DialogService.h"
#include "protocol/CUserList.h"
#include "protocol/UserRecord.h"
#include "shell/CDIB.h"
#include "shell/ColorRef.h"
#include "shell/LangString.h"

namespace {

constexpr COLORREF kMaskColour = RGB(0, 255, 0);
constexpr int kReportRowHeight = 18;
constexpr int kIconCellWidth = 72;
constexpr int kIconCellHeight = 56;

// The icon files a program folder may bring; without them the built-in strips serve.
constexpr char kStatusIconFile[] = "/skin/StatusIcon.bmp";
constexpr char kSmallIconFile[] = "/skin/SmallIcon.bmp";
constexpr char kLargeIconFile[] = "/skin/LargeIcon.bmp";

bool LoadStrip(const std::string& programDir, const char* name, QImage* out) {
    CDIB dib;
    if (!dib.Load(QString::fromStdString(programDir + name))) return false;
    if (dib.GetWidth() <= 0 || dib.GetHeight() <= 0) return false;
    *out = dib.ToImage(QRect());
    return !out->isNull();
}

QString RowText(const USER_RECORD& r) {
    return panetext::FixedField(r.displayName, sizeof r.displayName);
}

}  // namespace

// Draws a row: in report view the role icon and name in the first column and the status
// icons in the second; in icon view the large icon over the name. My own row is filled with
// the seat selection colour and framed.
class CMemberListCtrl::Delegate : public QStyledItemDelegate {
  public:
    explicit Delegate(CMemberListCtrl* list) : QStyledItemDelegate(list), list_(list) {}

    // The name column takes what the status column leaves of the visible width (the list is
    // wider than the frame that shows it, so its scroll bar stays out of sight).
    int NameWidth() const {
        const QWidget* shown =
            list_->parentWidget() != nullptr ? list_->parentWidget() : list_->viewport();
        return std::max(kReportNameWidth, shown->width() - kReportStatusWidth - 2);
    }

    QSize sizeHint(const QStyleOptionViewItem&, const QModelIndex&) const override {
        if (list_->reportView_) return QSize(NameWidth() + kReportStatusWidth, kReportRowHeight);
        return QSize(kIconCellWidth, kIconCellHeight);
    }

    void paint(QPainter* p, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override {
        const int row = index.row();
        const USER_RECORD* record = list_->RecordAt(row);
        const QRect r = option.rect;
        const bool selected = option.state & QStyle::State_Selected;
        p->save();
        if (record != nullptr && record->id == list_->param_.m_Me.id) {
            p->fillRect(r, ColorFromRef(list_->param_.m_crSeatSelColor));
            p->setPen(Qt::black);
            p->drawRect(r.adjusted(0, 0, -1, -1));
        } else if (selected) {
            p->fillRect(r, option.palette.highlight());
        }
        p->setPen(selected ? option.palette.highlightedText().color() : QColor(Qt::black));
        const QString text = index.data(Qt::DisplayRole).toString();
        const int icon = list_->RowIconOfRow(row);
        if (list_->reportView_) {
            const int y = r.top() + (r.height() - kSmallIcon) / 2;
            list_->small_.Draw(p, icon, QPoint(r.left() + 1, y), CImageList::ILD_TRANSPARENT);
            const int nameWidth = NameWidth();
            const QRect textRect(r.left() + kSmallIcon + 3, r.top(), nameWidth - kSmallIcon - 3,
                                 r.height());
            p->drawText(textRect, Qt::AlignVCenter | Qt::AlignLeft,
                        option.fontMetrics.elidedText(text, Qt::ElideRight, textRect.width()));
            if (record != nullptr) {
                for (const SlotIcon& s : list_->StatusIconsOfRow(row))
                    list_->status_.Draw(p, s.icon,
                                        QPoint(r.left() + nameWidth + kStatusSlot * s.slot, y),
                                        CImageList::ILD_TRANSPARENT);
            }
        } else {
            list_->large_.Draw(p, icon, QPoint(r.center().x() - kLargeIcon / 2, r.top() + 2),
                               CImageList::ILD_TRANSPARENT);
            const QRect textRect(r.left(), r.top() + kLargeIcon + 4, r.width(),
                                 r.height() - kLargeIcon - 4);
            p->drawText(textRect, Qt::AlignHCenter | Qt::AlignTop,
                        option.fontMetrics.elidedText(text, Qt::ElideRight, textRect.width()));
        }
        p->restore();
    }

  private:
    CMemberListCtrl* list_;
};

CMemberListCtrl::CMemberListCtrl(CSysParam& param, CUserList& users, QWidget* parent)
    : QListWidget(parent), param_(param), users_(users) {
    LoadImageLists();
    setItemDelegate(new Delegate(this));
    setSelectionMode(QAbstractItemView::ExtendedSelection);
    setUniformItemSizes(true);
    setFrameShape(QFrame::NoFrame);
    // The skin picture shows through: the list paints its own background.
    viewport()->setAutoFillBackground(false);
    // The report view's column header: a click sorts by that column.
    header_ = new QHeaderView(Qt::Horizontal, this);
    auto* columns = new QStandardItemModel(0, 2, header_);
    columns->setHorizontalHeaderLabels({LangQString("Student"), LangQString("Status")});
    header_->setModel(columns);
    header_->setSectionsClickable(true);
    header_->setSectionResizeMode(QHeaderView::Fixed);
    header_->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    header_->setStretchLastSection(true);
    connect(header_, &QHeaderView::sectionClicked, this,
            [this](int column) { SortByColumn(column); });
    SetReportView();
    Rebuild();
}

CMemberListCtrl::~CMemberListCtrl() = default;

void CMemberListCtrl::LoadImageLists() {
    const std::string dir = param_.m_szProgramDir;
    QImage strip;
    status_.Create(kSmallIcon, kSmallIcon);
    status_.Add(LoadStrip(dir, kStatusIconFile, &strip) ? strip : paneicons::StatusStrip(),
                kMaskColour);
    small_.Create(kSmallIcon, kSmallIcon);
    small_.Add(LoadStrip(dir, kSmallIconFile, &strip) ? strip : paneicons::SmallStrip(),
               kMaskColour);
    large_.Create(kLargeIcon, kLargeIcon);
    large_.Add(LoadStrip(dir, kLargeIconFile, &strip) ? strip : paneicons::LargeStrip(),
               kMaskColour);
}

void CMemberListCtrl::Post(UINT id) {
    if (sink_) sink_(id);
}

USER_RECORD* CMemberListCtrl::RecordAt(int row) const {
    const QListWidgetItem* it = item(row);
    if (it == nullptr) return nullptr;
    return reinterpret_cast<USER_RECORD*>(it->data(kRecordRole).value<quintptr>());
}

int CMemberListCtrl::RowOf(const USER_RECORD* record) const {
    if (record == nullptr) return -1;
    for (int row = 0; row < count(); ++row)
        if (RecordAt(row) == record) return row;
    return -1;
}

int CMemberListCtrl::RowIconFor(const USER_RECORD& record, bool reportView) {
    if (!reportView) return 0;
    if (record.role == kRoleTeacher) return 1;
    if (record.flags & kUserFlagInCharge) return 3;
    return 2;
}

std::vector<CMemberListCtrl::SlotIcon> CMemberListCtrl::StatusIconsFor(const USER_RECORD& r,
                                                                       bool viewedHere) {
    std::vector<SlotIcon> out;
    if (r.flags & kUserFlagScreenCastAllowed) out.push_back({0, kIconScreenCast});
    if (r.flags & kUserFlagSpeaking) out.push_back({1, kIconSpeaking});
    if (r.flags & kUserFlagHandUp) out.push_back({2, kIconHandUp});
    if (r.flags & kUserFlagVideoCasting) {
        out.push_back({3, kIconVideo});
    } else if (viewedHere) {
        out.push_back({3, kIconViewed});
    }
    return out;
}

std::vector<CMemberListCtrl::SlotIcon> CMemberListCtrl::StatusIconsOfRow(int row) const {
    const USER_RECORD* r = RecordAt(row);
    if (r == nullptr) return {};
    return StatusIconsFor(*r, r->viewedMark != 0);
}

int CMemberListCtrl::RowIconOfRow(int row) const {
    const USER_RECORD* r = RecordAt(row);
    if (r == nullptr) return 0;  // "All member"
    return RowIconFor(*r, reportView_);
}

void CMemberListCtrl::CopyRoleRecord(const USER_RECORD& record) {
    if (record.role == kRoleTeacher) {
        param_.m_Teacher = record;
    } else if (record.role == kRoleAssistant) {
        param_.m_Assistant = record;
    }
}

void CMemberListCtrl::InsertRow(int row, USER_RECORD* record) {
    auto* it = new QListWidgetItem(RowText(*record));
    it->setData(kRecordRole, QVariant::fromValue(reinterpret_cast<quintptr>(record)));
    insertItem(row, it);
}

void CMemberListCtrl::AppendRow(USER_RECORD* record) {
    InsertRow(count(), record);
}

void CMemberListCtrl::Rebuild() {
    clear();
    addItem(LangQString("All member"));
    for (int i = 0; i < users_.GetSize(); ++i)
        if (const USER_RECORD* r = users_.GetAt(i)) CopyRoleRecord(*r);
    // The teacher always sits in row 1.
    USER_RECORD* teacher =
        param_.m_Teacher.id != 0 ? users_.FindUser(param_.m_Teacher.id) : nullptr;
    if (teacher != nullptr && teacher->role == kRoleTeacher) AppendRow(teacher);
    for (int i = 0; i < users_.GetSize(); ++i) {
        USER_RECORD* r = users_.GetAt(i);
        if (r == nullptr) continue;
        if (r->role == kRoleTeacher) {
            param_.m_Teacher = *r;
            if (r != teacher) AppendRow(r);  // a second teacher still gets a row
            continue;
        }
        AppendRow(r);
    }
}

void CMemberListCtrl::AddMember(USER_RECORD* record) {
    if (record == nullptr) return;
    const int row = RowOf(record);
    CopyRoleRecord(*record);
    if (row < 0) {
        if (record->role == kRoleTeacher) {
            Rebuild();
        } else {
            AppendRow(record);
        }
        return;
    }
    item(row)->setText(RowText(*record));
}

int CMemberListCtrl::RemoveMember(const USER_RECORD* record) {
    const int row = RowOf(record);
    if (row < 0) return -1;
    delete takeItem(row);
    return row;
}

void CMemberListCtrl::ClearMembers() {
    for (int row = count() - 1; row >= 0; --row)
        if (RecordAt(row) != nullptr) delete takeItem(row);
}

void CMemberListCtrl::RefreshRow(int row) {
    if (QListWidgetItem* it = item(row)) update(indexFromItem(it));
}

void CMemberListCtrl::UpdateMembers(const std::vector<USER_RECORD*>& records) {
    for (const USER_RECORD* r : records) {
        const int row = RowOf(r);
        if (row < 0) continue;
        RefreshRow(row);
    }
}

BOOL CMemberListCtrl::IsAllMembersSelected() const {
    const QListWidgetItem* all = item(0);
    return all != nullptr && all->isSelected() ? TRUE : FALSE;
}

std::vector<USER_RECORD*> CMemberListCtrl::GetSelectedMembers() const {
    if (IsAllMembersSelected()) return GetAllMembers();
    std::vector<USER_RECORD*> out;
    for (int row = 0; row < count(); ++row) {
        if (!item(row)->isSelected()) continue;
        if (USER_RECORD* r = RecordAt(row)) out.push_back(r);
    }
    return out;
}

std::vector<DWORD> CMemberListCtrl::GetSelectedIds() const {
    std::vector<DWORD> ids;
    for (const USER_RECORD* r : GetSelectedMembers())
        ids.push_back(r->id);
    return ids;
}

std::vector<USER_RECORD*> CMemberListCtrl::GetAllMembers() const {
    std::vector<USER_RECORD*> out;
    for (int i = 0; i < users_.GetSize(); ++i)
        if (USER_RECORD* r = users_.GetAt(i)) out.push_back(r);
    return out;
}

std::vector<DWORD> CMemberListCtrl::GetAllMemberIds() const {
    std::vector<DWORD> ids;
    for (const USER_RECORD* r : GetAllMembers())
        ids.push_back(r->id);
    return ids;
}

void CMemberListCtrl::SortByName() {
    SortByColumn(0);
}

void CMemberListCtrl::SortByColumn(int column) {
    if (column < 0 || column >= static_cast<int>(ascending_.size())) return;
    sortColumn_ = column;
    const bool ascending = ascending_[static_cast<std::size_t>(column)];
    // Column 0 holds the name; the status column has no text of its own (its icons are
    // drawn), so sorting by it only keeps the fixed rows on top.
    const auto text = [column](const QListWidgetItem* it) {
        return column == 0 ? it->text() : QString();
    };
    const DWORD teacherId = param_.m_Teacher.id;
    const DWORD ownId = param_.m_Me.id;
    std::vector<QListWidgetItem*> rows;
    while (count() > 0)
        rows.push_back(takeItem(0));
    // "All member", the teacher and I stay on top whichever way the names run.
    const auto rank = [&](const QListWidgetItem* it) {
        const auto* r =
            reinterpret_cast<const USER_RECORD*>(it->data(kRecordRole).value<quintptr>());
        if (r == nullptr) return 0;
        if (r->id == teacherId) return 1;
        if (r->id == ownId) return 2;
        return 3;
    };
    std::stable_sort(rows.begin(), rows.end(), [&](QListWidgetItem* a, QListWidgetItem* b) {
        const int ra = rank(a);
        const int rb = rank(b);
        if (ra != rb || ra < 3) return ra < rb;
        const int c = QString::compare(text(a), text(b), Qt::CaseInsensitive);
        return ascending ? c < 0 : c > 0;
    });
    for (QListWidgetItem* it : rows)
        addItem(it);
    ascending_[static_cast<std::size_t>(column)] = !ascending;
    if (header_ != nullptr)
        header_->setSortIndicator(column, ascending ? Qt::AscendingOrder : Qt::DescendingOrder);
}

void CMemberListCtrl::SetIconView() {
    reportView_ = false;
    setViewMode(QListView::IconMode);
    setFlow(QListView::LeftToRight);
    setWrapping(true);
    setResizeMode(QListView::Adjust);
    setMovement(QListView::Static);
    setGridSize(QSize(kIconCellWidth, kIconCellHeight));
    PlaceHeader();
    doItemsLayout();
    viewport()->update();
}

void CMemberListCtrl::SetReportView() {
    reportView_ = true;
    setViewMode(QListView::ListMode);
    setFlow(QListView::TopToBottom);
    setWrapping(false);
    setGridSize(QSize());
    PlaceHeader();
    doItemsLayout();
    viewport()->update();
}

// The header sits over the rows in the report view only, its columns as wide as the rows'.
void CMemberListCtrl::PlaceHeader() {
    if (header_ == nullptr) return;
    if (!reportView_) {
        header_->hide();
        setViewportMargins(0, 0, 0, 0);
        return;
    }
    const int height = header_->sizeHint().height();
    setViewportMargins(0, height, 0, 0);
    const QRect area = contentsRect();
    header_->setGeometry(area.left(), area.top(), area.width(), height);
    const QWidget* shown = parentWidget() != nullptr ? parentWidget() : viewport();
    header_->resizeSection(0, std::max(kReportNameWidth, shown->width() - kReportStatusWidth - 2));
    header_->resizeSection(1, kReportStatusWidth);
    header_->show();
}

void CMemberListCtrl::resizeEvent(QResizeEvent* event) {
    QListWidget::resizeEvent(event);
    PlaceHeader();
}

void CMemberListCtrl::ChooseBackgroundColor() {
    COLORREF chosen = 0;
    if (!DialogService::Current().ChooseColour(this, param_.m_crSeatColor, &chosen)) return;
    param_.m_crSeatColor = chosen;
    viewport()->update();
}

void CMemberListCtrl::paintEvent(QPaintEvent* event) {
    {
        QPainter p(viewport());
        // The seat pane's skin shows behind the rows, from where the list sits in the pane.
        if (pane_ != nullptr && !pane_->ColdPicture().isNull()) {
            const QPoint at = viewport()->mapTo(pane_, QPoint(0, 0)) + pane_->PaneOrigin();
            p.drawImage(QPoint(0, 0), pane_->ColdPicture(), QRect(at, viewport()->size()));
        } else {
            p.fillRect(viewport()->rect(), Qt::white);
        }
    }
    QListWidget::paintEvent(event);
}

MemberMenu CMemberListCtrl::ContextMenuModel() const {
    MemberMenuInput in;
    in.ownId = param_.m_Me.id;
    in.ownRole = param_.m_Me.role;
    for (const USER_RECORD* r : GetSelectedMembers())
        in.selection.push_back(r);
    in.teacherId = param_.m_Teacher.id;
    in.assistantId = param_.m_Assistant.id;
    in.powers = param_.m_dwPowers;
    in.screenCastStyle = param_.m_nScreenCastStyle;
    in.tutorUser = param_.m_nTutorUser;
    return ChooseMemberMenu(in);
}

namespace {

struct ItemState {
    std::function<bool(UINT)> enabled;
    std::function<bool(UINT)> ticked;
};

void Fill(QMenu* menu, const std::vector<MenuEntry>& items, QObject* context,
          const std::function<void(UINT)>& post, const ItemState& state) {
    for (const MenuEntry& e : items) {
        if (e.IsSubmenu()) {
            Fill(menu->addMenu(QString::fromStdString(e.text)), e.submenu, context, post, state);
        } else if (e.IsSeparator()) {
            menu->addSeparator();
        } else {
            QAction* a = menu->addAction(QString::fromStdString(e.text));
            a->setData(static_cast<int>(e.id));
            if (e.checked || (state.ticked && state.ticked(e.id))) {
                a->setCheckable(true);
                a->setChecked(true);
            }
            if (state.enabled) a->setEnabled(state.enabled(e.id));
            const UINT id = e.id;
            QObject::connect(a, &QAction::triggered, context, [post, id] { post(id); });
        }
    }
}

}  // namespace

std::unique_ptr<QMenu> CMemberListCtrl::BuildContextMenu() {
    const MemberMenu model = ContextMenuModel();
    if (model.popup == kPopupNone) return nullptr;
    auto menu = std::make_unique<QMenu>(this);
    Fill(
        menu.get(), model.items, this, [this](UINT id) { Post(id); }, ItemState{enabled_, ticked_});
    if (!model.frameItems.empty()) {
        if (!model.items.empty()) menu->addSeparator();
        Fill(
            menu.get(), model.frameItems, this, [this](UINT id) { Post(id); },
            ItemState{enabled_, ticked_});
    }
    LangTranslateMenu(menu.get());
    return menu;
}

void CMemberListCtrl::contextMenuEvent(QContextMenuEvent* event) {
    QPoint at = event->globalPos();
    if (event->reason() == QContextMenuEvent::Keyboard) at = viewport()->mapToGlobal(QPoint(5, 5));
    std::unique_ptr<QMenu> menu = BuildContextMenu();
    if (menu) menu->exec(at);
}

void CMemberListCtrl::mouseDoubleClickEvent(QMouseEvent* event) {
    QListWidget::mouseDoubleClickEvent(event);
    const QList<QListWidgetItem*> chosen = selectedItems();
    if (chosen.isEmpty()) return;
    if (param_.m_bAdminMode && param_.m_Me.role != kRoleTeacher) return;
    int first = count();
    for (QListWidgetItem* it : chosen)
        first = std::min(first, row(it));
    const USER_RECORD* r = RecordAt(first);
    if (r != nullptr && r->id != param_.m_Me.id) Post(panecmd::kMonitorVideo);
}
