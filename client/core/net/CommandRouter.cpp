#include "net/CommandRouter.h"

#include <utility>

CommandRouter::CommandRouter(QObject* parent) : QObject(parent), MessageTarget(this) {}

CommandRouter::~CommandRouter() = default;

CommandRouter::Registration CommandRouter::Register(CommandKind kind, BYTE command, RunOn runOn,
                                                    CommandHandler handler) {
    std::lock_guard<std::mutex> guard(tableLock_);
    const Registration id = nextId_++;
    table_[Key(kind, command)].push_back(
        std::make_shared<const Entry>(Entry{id, runOn, std::move(handler), {}}));
    return id;
}

CommandRouter::Registration CommandRouter::RegisterDefault(CommandKind kind, RunOn runOn,
                                                           CommandHandler handler,
                                                           ThreadRule rule) {
    std::lock_guard<std::mutex> guard(tableLock_);
    const Registration id = nextId_++;
    table_[Key(kind, kDefaultKey)].push_back(
        std::make_shared<const Entry>(Entry{id, runOn, std::move(handler), std::move(rule)}));
    return id;
}

void CommandRouter::Unregister(Registration registration) {
    {
        std::lock_guard<std::mutex> guard(tableLock_);
        for (auto it = table_.begin(); it != table_.end(); ++it) {
            EntryList& list = it->second;
            for (auto e = list.begin(); e != list.end(); ++e) {
                if ((*e)->id != registration) continue;
                list.erase(e);
                if (list.empty()) table_.erase(it);
                goto removed;
            }
        }
        return;
    }
removed:
    // A socket-thread call already under way finishes before the caller may free what the
    // handler uses; from inside such a call there is nothing to wait for.
    if (owner_.load() != std::this_thread::get_id()) {
        std::lock_guard<std::mutex> wait(socketHandlerLock_);
    }
}

bool CommandRouter::HasHandler(CommandKind kind, BYTE command) const {
    std::lock_guard<std::mutex> guard(tableLock_);
    return table_.count(Key(kind, command)) > 0;
}

CommandRouter::EntryList CommandRouter::Handlers(const RoutedCommand& command) const {
    std::lock_guard<std::mutex> guard(tableLock_);
    auto it = table_.find(Key(command.kind, command.Command()));
    if (it == table_.end()) it = table_.find(Key(command.kind, kDefaultKey));
    return it == table_.end() ? EntryList{} : it->second;
}

bool CommandRouter::OnSocketThread(const Entry& entry, const RoutedCommand& command) {
    switch (entry.runOn) {
        case RunOn::kSocketThread:
            return true;
        case RunOn::kInterfaceThread:
            return false;
        case RunOn::kByCommand:
            return entry.rule && entry.rule(command.Command(), command.SubCode());
    }
    return false;
}

void CommandRouter::CallOnSocketThread(const Entry& entry, const RoutedCommand& command) {
    if (owner_.load() == std::this_thread::get_id()) {
        // Delivered from inside a socket-thread handler: already serialised.
        entry.handler(command);
        return;
    }
    std::lock_guard<std::mutex> guard(socketHandlerLock_);
    owner_.store(std::this_thread::get_id());
    entry.handler(command);
    owner_.store(std::thread::id{});
}

void CommandRouter::SetStopped(std::function<bool()> stopped) {
    std::lock_guard<std::mutex> guard(tableLock_);
    stopped_ = std::move(stopped);
}

bool CommandRouter::Stopped() const {
    std::function<bool()> stopped;
    {
        std::lock_guard<std::mutex> guard(tableLock_);
        stopped = stopped_;
    }
    return stopped && stopped();
}

void CommandRouter::Deliver(RoutedCommand command) {
    if (Stopped()) return;
    const bool here = QThread::currentThread() == thread();
    // Commands queued earlier come first.
    if (here) Drain();
    const EntryList handlers = Handlers(command);
    bool queue = false;
    for (const auto& entry : handlers) {
        if (OnSocketThread(*entry, command))
            CallOnSocketThread(*entry, command);
        else if (here)
            entry->handler(command);
        else
            queue = true;
    }
    if (!queue) return;
    {
        std::lock_guard<std::mutex> guard(queueLock_);
        queue_.push_back(std::move(command));
    }
    // One post per command: a drain started inside a modal loop of a handler still empties
    // the queue, and a drain that finds it empty does nothing.
    PostMessage(this, kDrainMessage, 0, 0);
}

void CommandRouter::DropQueued() {
    std::lock_guard<std::mutex> guard(queueLock_);
    queue_.clear();
}

std::size_t CommandRouter::QueuedCount() const {
    std::lock_guard<std::mutex> guard(queueLock_);
    return queue_.size();
}

LRESULT CommandRouter::OnWindowMessage(UINT message, WPARAM, LPARAM) {
    if (message == kDrainMessage) Drain();
    return 0;
}

void CommandRouter::Drain() {
    for (;;) {
        RoutedCommand command;
        {
            std::lock_guard<std::mutex> guard(queueLock_);
            if (queue_.empty()) return;
            command = std::move(queue_.front());
            queue_.pop_front();
        }
        if (Stopped()) continue;
        // Looked up now: a handler removed meanwhile is not called.
        for (const auto& entry : Handlers(command)) {
            if (!OnSocketThread(*entry, command)) entry->handler(command);
        }
    }
}
