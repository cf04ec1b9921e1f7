#include "discussion/CMessageDlg.h"

#include <QFrame>
#include <QHeaderView>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QStyle>
#include <QStyleOptionHeader>
#include <QTreeWidget>
#include <algorithm>

#include "base/FixedText.h"
#include "discussion/ChatText.h"
#include "discussion/DiscussionMessages.h"
#include "shell/LangString.h"

namespace {

constexpr UINT kMessageSound = 5;  // the received-message event sound

QString TimeText(const QDateTime& time) {
    return time.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
}

QString CountText(std::size_t n) {
    return QStringLiteral("%1").arg(static_cast<qulonglong>(n), 2, 10, QLatin1Char('0'));
}

}  // namespace

CMessageDlg::CMessageDlg(const DiscussionEnvironment& env, QWidget* parent)
    : QWidget(parent), env_(env) {
    tree_ = new QTreeWidget(this);
    tree_->setHeaderHidden(true);
    tree_->setProperty(kLangKeepItemsProperty, true);
    root_ = new QTreeWidgetItem(tree_, QStringList(LangQString("Message system")));
    root_->setData(0, Qt::UserRole, kRootNode);
    inbox_ = new QTreeWidgetItem(root_, QStringList(LangQString("Inbox")));
    inbox_->setData(0, Qt::UserRole, kInboxNode);
    sentNode_ = new QTreeWidgetItem(root_, QStringList(LangQString("Send messages")));
    sentNode_->setData(0, Qt::UserRole, kSentNode);
    tree_->expandAll();
    // The folder tree as wide as its (translated) names.
    tree_->resizeColumnToContents(0);
    split_ = std::max(kTreeWidth, tree_->columnWidth(0) + 2 * tree_->frameWidth() + 4);
    list_ = new QTreeWidget(this);
    list_->setRootIsDecorated(false);
    list_->setProperty(kLangKeepItemsProperty, true);
    text_ = new QPlainTextEdit(this);
    text_->setReadOnly(true);
    connect(tree_, &QTreeWidget::currentItemChanged, this,
            [this](QTreeWidgetItem* item, QTreeWidgetItem*) {
                if (item) FillList(item->data(0, Qt::UserRole).toInt());
            });
    connect(list_, &QTreeWidget::currentItemChanged, this,
            [this](QTreeWidgetItem* item, QTreeWidgetItem*) {
                if (item) SelectRow(list_->indexOfTopLevelItem(item));
            });
    tree_->setCurrentItem(root_);
    // The bars show only while dragged.
    vbar_ = new QFrame(this);
    hbar_ = new QFrame(this);
    for (QFrame* bar : {vbar_, hbar_}) {
        bar->setFrameShape(QFrame::Panel);
        bar->setFrameShadow(QFrame::Sunken);
        bar->hide();
    }
    vbar_->setCursor(Qt::SizeHorCursor);
    hbar_->setCursor(Qt::SizeVerCursor);
    setMouseTracking(true);
}

CMessageDlg::~CMessageDlg() = default;

bool CMessageDlg::AddSentMessage(const std::vector<DWORD>& recipientIds, const QString& text,
                                 bool toAll) {
    MESSAGE_ITEM item;
    if (toAll) {
        item.recipientName = LangQString("All member");
    } else {
        if (recipientIds.empty()) return false;
        const auto member = env_.FindMember(recipientIds.front());
        if (!member) return false;
        item.recipientName = discussion::PeerText(FixedTextView(member->displayName));
    }
    item.text = text;
    item.summary = discussion::Summary(text);
    item.time = env_.Now();
    sent_.insert(sent_.begin(), item);
    if (SelectedNode() == kSentNode)
        AddRowAtTop(item, false);
    else if (SelectedNode() == kRootNode)
        UpdateCounts();
    Persist();
    return true;
}

bool CMessageDlg::AddReceivedMessage(DWORD senderId, const BYTE* body, int len) {
    if (!body || len < 0) return false;
    const auto mail =
        discussion::ParseMail(std::span<const BYTE>(body, static_cast<std::size_t>(len)));
    if (!mail) return false;
    const auto member = env_.FindMember(senderId);
    if (!member) return false;
    MESSAGE_ITEM item;
    item.senderId = senderId;
    item.senderName = discussion::PeerText(FixedTextView(member->displayName));
    item.text = discussion::PeerMultiLineText(mail->text);
    item.summary = discussion::Summary(discussion::PeerText(mail->text));
    item.time = env_.Now();
    received_.insert(received_.begin(), item);
    if (SelectedNode() == kInboxNode)
        AddRowAtTop(item, true);
    else if (SelectedNode() == kRootNode)
        UpdateCounts();
    unread_ = true;
    env_.PlaySound(kMessageSound, false);
    Persist();
    return true;
}

bool CMessageDlg::SetStore(std::unique_ptr<MailboxStore> store) {
    store_ = std::move(store);
    bool ok = true;
    if (store_) ok = store_->Load(&received_, &sent_);
    FillList(SelectedNode());
    return ok;
}

void CMessageDlg::Persist() {
    if (store_) store_->Save(received_, sent_);
}

void CMessageDlg::SelectNode(int node) {
    QTreeWidgetItem* item = node == kInboxNode ? inbox_ : node == kSentNode ? sentNode_ : root_;
    if (tree_->currentItem() == item)
        FillList(node);
    else
        tree_->setCurrentItem(item);
}

int CMessageDlg::SelectedNode() const {
    const QTreeWidgetItem* item = tree_->currentItem();
    return item ? item->data(0, Qt::UserRole).toInt() : kRootNode;
}

void CMessageDlg::FillList(int node) {
    list_->clear();
    text_->clear();
    if (node == kRootNode) {
        list_->setColumnCount(2);
        list_->setHeaderLabels({LangQString("Mailbox"), LangQString("Total")});
        new QTreeWidgetItem(list_, {inbox_->text(0), CountText(received_.size())});
        new QTreeWidgetItem(list_, {sentNode_->text(0), CountText(sent_.size())});
    } else {
        const bool inbox = node == kInboxNode;
        list_->setColumnCount(3);
        list_->setHeaderLabels({LangQString(inbox ? "Sender" : "Receiver"), LangQString("Content"),
                                LangQString("Send time")});
        for (const MESSAGE_ITEM& item : inbox ? received_ : sent_)
            new QTreeWidgetItem(list_, {inbox ? item.senderName : item.recipientName, item.summary,
                                        TimeText(item.time)});
    }
    FitColumns();
}

// Each column at least its set width and as wide as its header and its texts need; a message's
// content keeps its set width (the text pane below shows it whole).
void CMessageDlg::FitColumns() {
    const bool root = list_->columnCount() == 2;
    const int widths[] = {root ? 80 : 60, root ? 80 : 100, 100};
    QHeaderView* header = list_->header();
    for (int i = 0; i < list_->columnCount() && i < 3; ++i) {
        int width = widths[i];
        QStyleOptionHeader opt;
        opt.initFrom(header);
        opt.text = list_->headerItem()->text(i);
        width =
            std::max(width, header->style()
                                ->sizeFromContents(QStyle::CT_HeaderSection, &opt, QSize(), header)
                                .width());
        if (root || i != 1) {
            list_->resizeColumnToContents(i);
            width = std::max(width, list_->columnWidth(i));
        }
        list_->setColumnWidth(i, width);
    }
}

void CMessageDlg::AddRowAtTop(const MESSAGE_ITEM& item, bool received) {
    auto* row = new QTreeWidgetItem(
        {received ? item.senderName : item.recipientName, item.summary, TimeText(item.time)});
    list_->insertTopLevelItem(0, row);
    FitColumns();
}

void CMessageDlg::UpdateCounts() {
    if (list_->topLevelItemCount() < 2) return;
    list_->topLevelItem(0)->setText(1, CountText(received_.size()));
    list_->topLevelItem(1)->setText(1, CountText(sent_.size()));
    FitColumns();
}

void CMessageDlg::SelectRow(int row) {
    const int node = SelectedNode();
    if (node == kRootNode || row < 0) return;
    const auto& items = node == kInboxNode ? received_ : sent_;
    if (static_cast<std::size_t>(row) >= items.size()) return;
    text_->setPlainText(items[static_cast<std::size_t>(row)].text);
}

QString CMessageDlg::ShownText() const {
    return text_->toPlainText();
}

void CMessageDlg::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    LayoutControls();
}

int CMessageDlg::HorizontalSplit() const {
    return hsplit_ >= 0 ? hsplit_ : height() / 2;
}

int CMessageDlg::Clamp(int value, int extent) const {
    const int high = extent - kMinBarMargin - kBarSize;
    return std::max(kMinBarMargin, std::min(value, std::max(kMinBarMargin, high)));
}

CMessageDlg::Drag CMessageDlg::BarAt(const QPoint& pos) const {
    if (pos.x() >= split_ && pos.x() < split_ + kBarSize) return Drag::kVertical;
    const int h = HorizontalSplit();
    if (pos.x() >= split_ + kBarSize && pos.y() >= h && pos.y() < h + kBarSize)
        return Drag::kHorizontal;
    return Drag::kNone;
}

void CMessageDlg::mousePressEvent(QMouseEvent* event) {
    drag_ = event->button() == Qt::LeftButton ? BarAt(event->position().toPoint()) : Drag::kNone;
    if (drag_ == Drag::kVertical) {
        vbar_->setGeometry(split_, 0, kBarSize, height());
        vbar_->show();
        vbar_->raise();
    } else if (drag_ == Drag::kHorizontal) {
        hbar_->setGeometry(split_ + kBarSize, HorizontalSplit(), width() - split_ - kBarSize,
                           kBarSize);
        hbar_->show();
        hbar_->raise();
    }
    QWidget::mousePressEvent(event);
}

void CMessageDlg::mouseMoveEvent(QMouseEvent* event) {
    const QPoint pos = event->position().toPoint();
    if (drag_ == Drag::kVertical)
        vbar_->move(Clamp(pos.x(), width()), 0);
    else if (drag_ == Drag::kHorizontal)
        hbar_->move(hbar_->x(), Clamp(pos.y(), height()));
    else {
        const Drag over = BarAt(pos);
        setCursor(over == Drag::kVertical     ? Qt::SizeHorCursor
                  : over == Drag::kHorizontal ? Qt::SizeVerCursor
                                              : Qt::ArrowCursor);
    }
    QWidget::mouseMoveEvent(event);
}

void CMessageDlg::mouseReleaseEvent(QMouseEvent* event) {
    if (drag_ == Drag::kVertical) {
        split_ = vbar_->x();
        vbar_->hide();
    } else if (drag_ == Drag::kHorizontal) {
        hsplit_ = hbar_->y();
        hbar_->hide();
    }
    if (drag_ != Drag::kNone) LayoutControls();
    drag_ = Drag::kNone;
    QWidget::mouseReleaseEvent(event);
}

void CMessageDlg::LayoutControls() {
    const int cx = width();
    const int cy = height();
    tree_->setGeometry(0, 0, split_, cy);
    const int right = split_ + kBarSize;
    const int h = HorizontalSplit();
    list_->setGeometry(right, 0, std::max(0, cx - right), h);
    text_->setGeometry(right, h + kBarSize, std::max(0, cx - right),
                       std::max(0, hsplit_ >= 0 ? cy - h - kBarSize : cy / 2 - 4));
}
