// The mailbox's items and their file. One file per member, under the per-user data folder:
// <data folder>/<safe login name>/Mailbox.qmb, so a login name never steers the path.
//
// File layout (little endian):
//   0   char[4]  "QVMB"
//   4   u32      version 1
//   8   u32      count of items (at most kMaxItems)
//   then per item:
//       u8   box (0 received, 1 sent)
//       u32  sender id
//       i64  time, milliseconds since 1970 (UTC)
//       3 texts, each u32 length (at most its limit) and UTF-8 bytes: sender name,
//       recipient name, text
//
// A file that is short, too long, of another version, or has a count or length beyond its
// limits is not read at all (a clear error; the mailbox stays empty). Writes go to a
// temporary file renamed over the old one, so a crash leaves the previous file.
#pragma once

#include <QDateTime>
#include <QString>

#include <cstddef>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "base/BaseTypes.h"

// One message of the mailbox.
struct MESSAGE_ITEM {
    QString summary;        // first 10 characters and "..."
    QString text;           // the whole message
    DWORD senderId = 0;     // received messages
    QString senderName;     // received messages
    QString recipientName;  // sent messages: "All member" or the first recipient
    QDateTime time;         // received or sent
};

class MailboxStore {
  public:
    static constexpr std::size_t kMaxItems = 10000;
    static constexpr std::size_t kMaxNameBytes = 256;
    static constexpr std::size_t kMaxTextBytes = 64 * 1024;
    static constexpr std::size_t kMaxFileBytes = 64 * 1024 * 1024;
    static constexpr std::string_view kFileName = "Mailbox.qmb";

    // The member's mailbox file under base (normally AppPaths::DataDir()); empty when the
    // login name gives no usable folder name.
    static std::filesystem::path PathFor(const std::filesystem::path& base,
                                         std::string_view loginName);

    explicit MailboxStore(std::filesystem::path file) : file_(std::move(file)) {}

    const std::filesystem::path& File() const { return file_; }

    // Reads the file into received and sent (newest first, as written). A missing file is an
    // empty mailbox (true); a damaged one gives false, empty lists and Error().
    bool Load(std::vector<MESSAGE_ITEM>* received, std::vector<MESSAGE_ITEM>* sent);
    // Writes both lists; false (the old file kept) when it cannot.
    bool Save(const std::vector<MESSAGE_ITEM>& received, const std::vector<MESSAGE_ITEM>& sent);
    const std::string& Error() const { return error_; }

    // The reading itself, on the file's bytes: false (lists empty, *error set) for a damaged
    // mailbox.
    static bool Parse(const void* data, std::size_t size, std::vector<MESSAGE_ITEM>* received,
                      std::vector<MESSAGE_ITEM>* sent, std::string* error);

  private:
    std::filesystem::path file_;
    std::string error_;
};
