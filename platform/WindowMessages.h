// Window messages between Qt objects: (message, wParam, lParam) posted into the target's event
// queue or sent synchronously, always handled on the thread the target lives on. A message to
// an object that is not (or no longer) a registered target is dropped; a sender waiting on a
// target that goes away is released with result 0.
#pragma once

#include <cstdint>

#include "base/BaseTypes.h"

class QObject;

using WPARAM = std::uintptr_t;
using LPARAM = std::intptr_t;
using LRESULT = std::intptr_t;

// First message number free for the program's own messages; the program's messages are
// WM_USER + n, kept as named constants where they are defined.
inline constexpr UINT WM_USER = 0x0400;

// The few system message numbers that the program itself posts or sends.
inline constexpr UINT WM_COMMAND = 0x0111;
inline constexpr UINT WM_TIMER = 0x0113;
inline constexpr UINT WM_HSCROLL = 0x0114;
inline constexpr UINT WM_VSCROLL = 0x0115;
inline constexpr UINT WM_LBUTTONDOWN = 0x0201;
inline constexpr UINT WM_LBUTTONUP = 0x0202;
inline constexpr UINT WM_RBUTTONDOWN = 0x0204;
inline constexpr UINT WM_CLOSE = 0x0010;

constexpr WORD LoWord(std::uintptr_t value) {
    return static_cast<WORD>(value & 0xFFFF);
}
constexpr WORD HiWord(std::uintptr_t value) {
    return static_cast<WORD>((value >> 16) & 0xFFFF);
}
constexpr WPARAM MakeWParam(WORD low, WORD high) {
    return static_cast<WPARAM>(low) | (static_cast<WPARAM>(high) << 16);
}
constexpr LPARAM MakeLParam(WORD low, WORD high) {
    return static_cast<LPARAM>(static_cast<DWORD>(low) | (static_cast<DWORD>(high) << 16));
}

// Receiver side of window messages. A class takes messages by deriving from its QObject base
// first and from MessageTarget after it, passing itself:
//     class CMyPane : public QWidget, public MessageTarget {
//         CMyPane() : MessageTarget(this) {}
//         LRESULT OnWindowMessage(UINT message, WPARAM wParam, LPARAM lParam) override;
//     };
// That order makes the target unregister before its QObject part is destroyed, so that a
// message posted from another thread during destruction is either refused or discarded with
// the object's other pending events.
class MessageTarget {
  public:
    explicit MessageTarget(QObject* self);
    virtual ~MessageTarget();
    MessageTarget(const MessageTarget&) = delete;
    MessageTarget& operator=(const MessageTarget&) = delete;

    QObject* MessageObject() const { return self_; }

    // Runs on the object's thread, once per posted or sent message. The result goes back to
    // a sender; posts ignore it.
    virtual LRESULT OnWindowMessage(UINT message, WPARAM wParam, LPARAM lParam) = 0;

  private:
    QObject* self_;
};

// The "window handle" of an object as it travels in a wParam or lParam (for example a
// control telling its owner which control it is).
inline LPARAM HandleParam(const QObject* window) {
    return reinterpret_cast<LPARAM>(window);
}

// True while target is a registered MessageTarget.
bool IsMessageTarget(const QObject* target);

// Queues the message for the target's thread and returns at once; false (and nothing queued)
// when target is null or not a registered target. Posts from one thread arrive in order.
bool PostMessage(QObject* target, UINT message, WPARAM wParam, LPARAM lParam);

// Handles the message on the target's thread and returns its result: a direct call when the
// caller is on that thread, otherwise the caller blocks until the target's thread has handled
// it. 0 when target is null or not a registered target, or when the target is destroyed
// before it handled the message.
LRESULT SendMessage(QObject* target, UINT message, WPARAM wParam, LPARAM lParam);

// SendMessage that gives up waiting after timeoutMs (the message may still be handled later).
// True with *result set when the target handled it in time; false otherwise.
bool SendMessageTimeout(QObject* target, UINT message, WPARAM wParam, LPARAM lParam, int timeoutMs,
                        LRESULT* result);
