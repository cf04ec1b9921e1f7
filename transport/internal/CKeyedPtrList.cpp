#include "transport/internal/CKeyedPtrList.h"

CKeyedPtrList::~CKeyedPtrList() {
    RemoveAll();
}

void CKeyedPtrList::SetSortMode(int mode) {
    if (count_ != 0) return;
    sortMode_ = (mode == kAscending || mode == kDescending) ? mode : kUnsorted;
}

void CKeyedPtrList::LinkBefore(Node* node, Node* before) {
    if (!before) {
        node->prev = tail_;
        node->next = nullptr;
        if (tail_)
            tail_->next = node;
        else
            head_ = node;
        tail_ = node;
    } else {
        node->next = before;
        node->prev = before->prev;
        if (before->prev)
            before->prev->next = node;
        else
            head_ = node;
        before->prev = node;
    }
    ++count_;
}

void CKeyedPtrList::LinkAtHead(Node* node) {
    LinkBefore(node, head_);
}

void CKeyedPtrList::InsertSorted(Node* node) {
    if (sortMode_ == kUnsorted) {
        LinkBefore(node, nullptr);
        return;
    }
    Node* at = head_;
    while (at) {
        if (sortMode_ == kAscending ? at->key >= node->key : at->key <= node->key) break;
        at = at->next;
    }
    LinkBefore(node, at);
}

CKeyedPtrList::POSITION CKeyedPtrList::AddHead(void* ptr, int key) {
    Node* node = new Node;
    node->ptr = ptr;
    node->key = key;
    if (sortMode_ == kUnsorted)
        LinkAtHead(node);
    else
        InsertSorted(node);
    return node;
}

CKeyedPtrList::POSITION CKeyedPtrList::AddTail(void* ptr, int key) {
    Node* node = new Node;
    node->ptr = ptr;
    node->key = key;
    if (sortMode_ == kUnsorted)
        LinkBefore(node, nullptr);
    else
        InsertSorted(node);
    return node;
}

void CKeyedPtrList::Unlink(Node* node) {
    if (!node) return;
    if (node->prev)
        node->prev->next = node->next;
    else
        head_ = node->next;
    if (node->next)
        node->next->prev = node->prev;
    else
        tail_ = node->prev;
    node->next = node->prev = nullptr;
    --count_;
}

void* CKeyedPtrList::RemoveHead() {
    if (!head_) return nullptr;
    Node* node = head_;
    void* ptr = node->ptr;
    Unlink(node);
    delete node;
    return ptr;
}

void CKeyedPtrList::RemoveAt(POSITION pos) {
    if (!pos) return;
    Unlink(pos);
    delete pos;
}

CKeyedPtrList::POSITION CKeyedPtrList::Find(void* ptr, POSITION start) const {
    for (Node* n = start ? start : head_; n; n = n->next)
        if (n->ptr == ptr) return n;
    return nullptr;
}

void CKeyedPtrList::RemoveAll() {
    Node* n = head_;
    while (n) {
        Node* next = n->next;
        delete n;
        n = next;
    }
    head_ = tail_ = nullptr;
    count_ = 0;
}

void* CKeyedPtrList::GetNext(POSITION& pos) const {
    if (!pos) return nullptr;
    void* ptr = pos->ptr;
    pos = pos->next;
    return ptr;
}
