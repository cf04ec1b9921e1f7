#include "course_file_fixture.h"

#include <fstream>
#include <iterator>

namespace rectest {

Bytes BuildFile(const std::vector<FileRecord>& records) {
    Bytes out;
    for (const FileRecord& r : records) {
        const Bytes one = course::BuildRecord(r.time, r.type, r.data);
        out.insert(out.end(), one.begin(), one.end());
    }
    return out;
}

Bytes BuildCourse(DWORD duration, const std::vector<FileRecord>& records) {
    std::vector<FileRecord> all;
    all.push_back({0, course::kTagLENR,
                   Bytes{static_cast<BYTE>(duration), static_cast<BYTE>(duration >> 8),
                         static_cast<BYTE>(duration >> 16), static_cast<BYTE>(duration >> 24)}});
    all.insert(all.end(), records.begin(), records.end());
    return BuildFile(all);
}

void WriteBytes(const std::filesystem::path& path, const Bytes& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()),
              static_cast<std::streamsize>(bytes.size()));
}

Bytes ReadBytes(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

Bytes Payload(DWORD type, int n) {
    const std::string text = course::TagText(type) + "#" + std::to_string(n);
    return Bytes(text.begin(), text.end());
}

void RecordingSink::OnReplayedCommand(const ReplayedCommand& c) {
    Delivery d;
    d.type = c.type;
    d.track = c.track;
    d.channel = c.channel;
    d.sender = c.senderId;
    d.time = c.time;
    d.data.assign(c.data.begin(), c.data.end());
    d.onMainThread = std::this_thread::get_id() == mainThread_;
    std::lock_guard lock(lock_);
    deliveries_.push_back(std::move(d));
}

std::vector<Delivery> RecordingSink::Deliveries() const {
    std::lock_guard lock(lock_);
    return deliveries_;
}

std::size_t RecordingSink::Count() const {
    std::lock_guard lock(lock_);
    return deliveries_.size();
}

void RecordingSink::Clear() {
    std::lock_guard lock(lock_);
    deliveries_.clear();
}

std::vector<DWORD> RecordingSink::Types() const {
    std::lock_guard lock(lock_);
    std::vector<DWORD> types;
    for (const Delivery& d : deliveries_)
        types.push_back(d.type);
    return types;
}

}  // namespace rectest
