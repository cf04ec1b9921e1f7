// The mailbox pane ("Message") of the forum view: the messages I sent and received, newest
// first, in a tree ("Message system" with "Inbox" and "Send messages"), a list and a text box.
// With a store set, the mailbox is read from and written to the member's mailbox file.
//
// User-interface thread only.
#pragma once

#include <QWidget>

#include <memory>
#include <vector>

#include "base/BaseTypes.h"
#include "discussion/DiscussionEnvironment.h"
#include "discussion/MailboxStore.h"

class QPlainTextEdit;
class QTreeWidget;
class QTreeWidgetItem;
class QFrame;

class CMessageDlg : public QWidget {
  public:
    // Tree item data.
    static constexpr int kRootNode = 0;
    static constexpr int kInboxNode = 1;
    static constexpr int kSentNode = 2;
    static constexpr int kTreeWidth = 110;
    static constexpr int kBarSize = 5;
    // A dragged bar stays this far from the pane's edges.
    static constexpr int kMinBarMargin = 20;

    explicit CMessageDlg(const DiscussionEnvironment& env, QWidget* parent = nullptr);
    ~CMessageDlg() override;

    // A message I sent; false (nothing added) when it is not to all and no member has the
    // first id.
    bool AddSentMessage(const std::vector<DWORD>& recipientIds, const QString& text, bool toAll);
    // A received mail (payload after the sender id); false when the sender is not listed or
    // the payload is damaged.
    bool AddReceivedMessage(DWORD senderId, const BYTE* body, int len);

    const std::vector<MESSAGE_ITEM>& Received() const { return received_; }
    const std::vector<MESSAGE_ITEM>& Sent() const { return sent_; }
    bool IsUnread() const { return unread_; }
    void ClearUnread() { unread_ = false; }

    // Reads the mailbox from the store and keeps it there from now on; false when the file
    // was damaged (the mailbox then starts empty and the file is replaced at the next
    // change).
    bool SetStore(std::unique_ptr<MailboxStore> store);

    // Selects a tree node (kRootNode, kInboxNode, kSentNode) and fills the list.
    void SelectNode(int node);
    int SelectedNode() const;
    // Clicks a row of the inbox or sent list: its full text into the text box.
    void SelectRow(int row);
    QTreeWidget* Tree() const { return tree_; }
    QTreeWidget* List() const { return list_; }
    QString ShownText() const;
    // Where the bars stand: the tree's width and the list's height.
    int VerticalSplit() const { return split_; }
    int HorizontalSplit() const;

  protected:
    void resizeEvent(QResizeEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

  private:
    void FillList(int node);
    void FitColumns();
    void AddRowAtTop(const MESSAGE_ITEM& item, bool received);
    void UpdateCounts();
    void Persist();
    void LayoutControls();
    enum class Drag { kNone, kVertical, kHorizontal };
    Drag BarAt(const QPoint& pos) const;
    int Clamp(int value, int extent) const;

    const DiscussionEnvironment& env_;
    std::vector<MESSAGE_ITEM> received_;
    std::vector<MESSAGE_ITEM> sent_;
    std::unique_ptr<MailboxStore> store_;
    bool unread_ = false;
    int split_ = kTreeWidth;
    int hsplit_ = -1;  // half the height until a drag sets it
    Drag drag_ = Drag::kNone;
    QTreeWidget* tree_;
    QTreeWidgetItem* root_;
    QTreeWidgetItem* inbox_;
    QTreeWidgetItem* sentNode_;
    QTreeWidget* list_;
    QPlainTextEdit* text_;
    QFrame* vbar_;
    QFrame* hbar_;
};
