#include "discussion/MailboxStore.h"

#include <QSaveFile>

#include <cstring>
#include <fstream>
#include <iterator>

#include "base/ByteReader.h"
#include "base/ByteWriter.h"
#include "discussion/ChatText.h"
#include "platform/AppPaths.h"
#include "protocol/SafeFileName.h"

namespace {

constexpr char kMagic[4] = {'Q', 'V', 'M', 'B'};
constexpr std::uint32_t kVersion = 1;
constexpr BYTE kBoxReceived = 0;
constexpr BYTE kBoxSent = 1;

void WriteText(ByteWriter& out, const QString& text, std::size_t limit) {
    QByteArray bytes = text.toUtf8();
    if (static_cast<std::size_t>(bytes.size()) > limit) {
        // Cut at a character boundary.
        QString cut = text;
        while (static_cast<std::size_t>(cut.toUtf8().size()) > limit)
            cut.chop(1);
        bytes = cut.toUtf8();
    }
    out.WriteU32(static_cast<std::uint32_t>(bytes.size()));
    out.WriteBytes(bytes.constData(), static_cast<std::size_t>(bytes.size()));
}

bool ReadText(ByteReader& in, std::size_t limit, QString* out) {
    const std::uint32_t n = in.ReadU32();
    if (!in.Ok() || n > limit || !in.Has(n)) return false;
    const auto bytes = in.ReadSpan(n);
    *out = QString::fromUtf8(reinterpret_cast<const char*>(bytes.data()),
                             static_cast<qsizetype>(bytes.size()));
    return in.Ok();
}

}  // namespace

std::filesystem::path MailboxStore::PathFor(const std::filesystem::path& base,
                                            std::string_view loginName) {
    const auto folder = SafeFolderUnder(base, loginName);
    if (!folder) return {};
    return *folder / std::string(kFileName);
}

bool MailboxStore::Load(std::vector<MESSAGE_ITEM>* received, std::vector<MESSAGE_ITEM>* sent) {
    received->clear();
    sent->clear();
    error_.clear();
    std::error_code ec;
    if (!std::filesystem::exists(file_, ec)) return true;
    const auto size = std::filesystem::file_size(file_, ec);
    if (ec || size > kMaxFileBytes) {
        error_ = "mailbox file too large or unreadable";
        return false;
    }
    std::ifstream in(file_, std::ios::binary);
    std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (!in.good() && !in.eof()) {
        error_ = "mailbox file unreadable";
        return false;
    }

    return Parse(bytes.data(), bytes.size(), received, sent, &error_);
}

bool MailboxStore::Parse(const void* data, std::size_t size, std::vector<MESSAGE_ITEM>* received,
                         std::vector<MESSAGE_ITEM>* sent, std::string* error) {
    received->clear();
    sent->clear();
    ByteReader reader(data, size);
    char magic[4] = {};
    reader.ReadBytes(magic, sizeof magic);
    const std::uint32_t version = reader.ReadU32();
    const std::uint32_t count = reader.ReadU32();
    if (!reader.Ok() || std::memcmp(magic, kMagic, sizeof magic) != 0 || version != kVersion ||
        count > kMaxItems) {
        *error = "not a mailbox file of this version";
        return false;
    }
    std::vector<MESSAGE_ITEM> in_box, out_box;
    for (std::uint32_t i = 0; i < count; ++i) {
        MESSAGE_ITEM item;
        const BYTE box = reader.ReadU8();
        item.senderId = reader.ReadU32();
        const auto ms = static_cast<qint64>(reader.ReadU64());
        if (!reader.Ok() || box > kBoxSent || !ReadText(reader, kMaxNameBytes, &item.senderName) ||
            !ReadText(reader, kMaxNameBytes, &item.recipientName) ||
            !ReadText(reader, kMaxTextBytes, &item.text)) {
            *error = "damaged mailbox file";
            return false;
        }
        item.time = QDateTime::fromMSecsSinceEpoch(ms);
        item.summary = discussion::Summary(item.text);
        (box == kBoxSent ? out_box : in_box).push_back(std::move(item));
    }
    if (reader.Remaining() != 0) {
        *error = "damaged mailbox file";
        return false;
    }
    *received = std::move(in_box);
    *sent = std::move(out_box);
    return true;
}

bool MailboxStore::Save(const std::vector<MESSAGE_ITEM>& received,
                        const std::vector<MESSAGE_ITEM>& sent) {
    error_.clear();
    if (file_.empty() || !AppPaths::EnsureDir(file_.parent_path())) {
        error_ = "no folder for the mailbox";
        return false;
    }
    ByteWriter out;
    out.WriteBytes(kMagic, sizeof kMagic);
    out.WriteU32(kVersion);
    const std::size_t total = std::min(received.size() + sent.size(), kMaxItems);
    out.WriteU32(static_cast<std::uint32_t>(total));
    std::size_t written = 0;
    auto put = [&](const std::vector<MESSAGE_ITEM>& items, BYTE box) {
        for (const auto& item : items) {
            if (written == total) return;
            out.WriteU8(box);
            out.WriteU32(item.senderId);
            out.WriteU64(static_cast<std::uint64_t>(item.time.toMSecsSinceEpoch()));
            WriteText(out, item.senderName, kMaxNameBytes);
            WriteText(out, item.recipientName, kMaxNameBytes);
            WriteText(out, item.text, kMaxTextBytes);
            ++written;
        }
    };
    put(received, kBoxReceived);
    put(sent, kBoxSent);

    QSaveFile file(QString::fromStdString(file_.string()));
    if (!file.open(QIODevice::WriteOnly)) {
        error_ = "cannot write the mailbox file";
        return false;
    }
    file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    if (file.write(reinterpret_cast<const char*>(out.Data()), static_cast<qint64>(out.Size())) !=
            static_cast<qint64>(out.Size()) ||
        !file.commit()) {
        error_ = "cannot write the mailbox file";
        return false;
    }
    return true;
}
