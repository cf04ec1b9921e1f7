// Small doubly linked list of pointers with an integer key that can stay sorted. The list
// owns its nodes, never the pointed-to objects.
#pragma once

class CKeyedPtrList {
  public:
    struct Node {
        Node* next = nullptr;
        Node* prev = nullptr;
        void* ptr = nullptr;
        int key = 0;
    };
    using POSITION = Node*;

    enum SortMode { kUnsorted = 0, kAscending = 1, kDescending = 2 };

    CKeyedPtrList() = default;
    CKeyedPtrList(const CKeyedPtrList&) = delete;
    CKeyedPtrList& operator=(const CKeyedPtrList&) = delete;
    virtual ~CKeyedPtrList();

    // Ignored unless the list is empty.
    void SetSortMode(int mode);
    int GetSortMode() const { return sortMode_; }

    POSITION AddHead(void* ptr, int key = 0);
    POSITION AddTail(void* ptr, int key = 0);
    void* RemoveHead();
    void RemoveAt(POSITION pos);
    POSITION Find(void* ptr, POSITION start = nullptr) const;
    // Moves an existing node between lists without freeing it.
    void Unlink(Node* node);
    void InsertSorted(Node* node);
    void RemoveAll();

    int GetCount() const { return count_; }
    bool IsEmpty() const { return count_ == 0; }
    POSITION GetHeadPosition() const { return head_; }
    POSITION GetTailPosition() const { return tail_; }
    void* GetHead() const { return head_ ? head_->ptr : nullptr; }
    // Returns the pointer at pos and advances pos.
    void* GetNext(POSITION& pos) const;
    void* GetAt(POSITION pos) const { return pos ? pos->ptr : nullptr; }
    int GetKeyAt(POSITION pos) const { return pos ? pos->key : 0; }

  private:
    void LinkBefore(Node* node, Node* before);  // before == nullptr: at the tail
    void LinkAtHead(Node* node);

    Node* head_ = nullptr;
    Node* tail_ = nullptr;
    int count_ = 0;
    int sortMode_ = kUnsorted;
};
