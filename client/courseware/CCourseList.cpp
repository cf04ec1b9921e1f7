#include "courseware/CCourseList.h"

#include <algorithm>
#include <cstring>
#include <fstream>
#include <map>
#include <set>
#include <system_error>

#include "base/ByteOrder.h"
#include "base/ByteReader.h"
#include "base/ByteWriter.h"
#include "base/FixedText.h"

namespace fs = std::filesystem;

namespace {

constexpr std::size_t kMaxCourseFileSize =
    kCourseListHeaderSize + kMaxCourseItems * kCourseItemSize;

bool IsSeparator(char c) {
    return c == '/' || c == '\\';
}

// Whether path lies strictly inside base, links resolved as far as they exist.
bool IsStrictlyInside(const fs::path& path, const fs::path& base) {
    std::error_code ec;
    const fs::path b = fs::weakly_canonical(base, ec);
    if (ec || b.empty()) return false;
    const fs::path p = fs::weakly_canonical(path, ec);
    if (ec) return false;
    const fs::path rel = p.lexically_relative(b);
    if (rel.empty() || rel == ".") return false;
    return *rel.begin() != "..";
}

// The components of one remainder of a source; nullopt when one may not name a folder entry.
std::optional<std::vector<std::string>> PlainComponents(std::string_view rest) {
    std::vector<std::string> parts;
    std::size_t start = 0;
    while (start <= rest.size()) {
        std::size_t end = start;
        while (end < rest.size() && !IsSeparator(rest[end]))
            ++end;
        std::string part(rest.substr(start, end - start));
        if (part.empty() || part == "." || part == ".." || part.find('\0') != std::string::npos)
            return std::nullopt;
        parts.push_back(std::move(part));
        start = end + 1;
    }
    return parts;
}

}  // namespace

std::string_view COURSE_ITEM::Name() const {
    return FixedTextView(name);
}

std::string_view COURSE_ITEM::Source() const {
    return FixedTextView(source);
}

void COURSE_ITEM::SetName(std::string_view text) {
    SetFixedText(name, text);
}

void COURSE_ITEM::SetSource(std::string_view text) {
    SetFixedText(source, text);
}

void WriteCourseItem(const COURSE_ITEM& item, BYTE* out) {
    ByteWriter w(kCourseItemSize);
    w.WriteU32(item.id);
    w.WriteU32(item.type);
    w.WriteU32(item.parentId);
    w.WriteU32(item.treeItem);
    w.WriteU32(item.sourceKind);
    w.WriteBytes(item.name, kCourseNameSize);
    w.WriteBytes(item.source, kCourseSourceSize);
    std::memcpy(out, w.Data(), kCourseItemSize);
}

COURSE_ITEM ReadCourseItem(const BYTE* in) {
    ByteReader r(in, kCourseItemSize);
    COURSE_ITEM item;
    item.id = r.ReadU32();
    item.type = r.ReadU32();
    item.parentId = r.ReadU32();
    item.treeItem = r.ReadU32();
    item.sourceKind = r.ReadU32();
    r.ReadBytes(item.name, kCourseNameSize);
    r.ReadBytes(item.source, kCourseSourceSize);
    // Texts from a file are terminated whatever the file says.
    item.name[kCourseNameSize - 1] = '\0';
    item.source[kCourseSourceSize - 1] = '\0';
    return item;
}

BOOL CCourseList::Load(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return FALSE;
    m_strPath = path;
    Clear();

    // Read at most one byte beyond the largest list allowed, so a bigger file shows as such.
    constexpr std::size_t kChunk = 64 * 1024;
    std::vector<BYTE> bytes;
    while (in && bytes.size() <= kMaxCourseFileSize) {
        const std::size_t have = bytes.size();
        bytes.resize(have + std::min(kChunk, kMaxCourseFileSize + 1 - have));
        in.read(reinterpret_cast<char*>(bytes.data() + have),
                static_cast<std::streamsize>(bytes.size() - have));
        bytes.resize(have + static_cast<std::size_t>(in.gcount()));
    }
    if (in.bad()) return FALSE;
    return LoadBytes(bytes);
}

BOOL CCourseList::LoadBytes(std::span<const BYTE> bytes) {
    Clear();
    ByteReader r(bytes);
    if (r.ReadU32() != m_dwMagic || !r.Ok()) return FALSE;
    if (bytes.size() > kMaxCourseFileSize) return FALSE;
    const DWORD nextId = r.ReadU32();
    const auto count = r.ReadCount32(kCourseItemSize);
    if (!r.Ok() || !count) return FALSE;

    DWORD highest = 0;
    for (DWORD i = 0; i < *count; ++i) {
        const auto record = r.ReadSpan(kCourseItemSize);
        if (record.size() != kCourseItemSize) {
            Clear();
            return FALSE;
        }
        COURSE_ITEM item = ReadCourseItem(record.data());
        item.treeItem = 0;
        highest = std::max(highest, item.id);
        m_Items.push_back(std::make_unique<COURSE_ITEM>(item));
    }
    m_dwNextId = nextId;
    // A next id that an existing record already has would hand out a duplicate.
    if (!m_Items.empty() && nextId <= highest && highest != 0xFFFFFFFF) m_dwNextId = highest + 1;
    return TRUE;
}

BOOL CCourseList::Save(const std::optional<std::string>& path) {
    if (path) m_strPath = *path;
    if (m_strPath.empty()) return FALSE;
    std::vector<BYTE> bytes(kCourseListHeaderSize + m_Items.size() * kCourseItemSize);
    PutU32(bytes.data(), m_dwMagic);
    PutU32(bytes.data() + 4, m_dwNextId);
    PutU32(bytes.data() + 8, static_cast<DWORD>(m_Items.size()));
    BYTE* out = bytes.data() + kCourseListHeaderSize;
    for (const auto& item : m_Items) {
        WriteCourseItem(*item, out);
        out += kCourseItemSize;
    }

    // Written beside the target and renamed over it: a failed write leaves the old list.
    const fs::path target(m_strPath);
    fs::path temp = target;
    temp += ".tmp";
    {
        std::ofstream file(temp, std::ios::binary | std::ios::trunc);
        if (!file) return FALSE;
        file.write(reinterpret_cast<const char*>(bytes.data()),
                   static_cast<std::streamsize>(bytes.size()));
        file.flush();
        if (!file) {
            std::error_code ec;
            fs::remove(temp, ec);
            return FALSE;
        }
    }
    std::error_code ec;
    fs::rename(temp, target, ec);
    if (ec) {
        fs::remove(temp, ec);
        return FALSE;
    }
    return TRUE;
}

DWORD CCourseList::NextId() {
    return m_dwNextId++;
}

void CCourseList::RemoveItem(DWORD id) {
    const auto it = std::find_if(m_Items.begin(), m_Items.end(),
                                 [id](const auto& item) { return item && item->id == id; });
    if (it != m_Items.end()) m_Items.erase(it);
}

void CCourseList::Clear() {
    m_Items.clear();
}

COURSE_ITEM* CCourseList::Append(const COURSE_ITEM& item) {
    m_Items.push_back(std::make_unique<COURSE_ITEM>(item));
    return m_Items.back().get();
}

COURSE_ITEM* CCourseList::Find(DWORD id) {
    for (auto& item : m_Items)
        if (item && item->id == id) return item.get();
    return nullptr;
}

const COURSE_ITEM* CCourseList::Find(DWORD id) const {
    return const_cast<CCourseList*>(this)->Find(id);
}

void CollectSubtree(DWORD parentId, const CCourseList& list, std::vector<std::size_t>& indexes) {
    const auto& items = list.Items();
    // Children of each parent, in list order, so the walk costs one pass over the list.
    std::multimap<DWORD, std::size_t> children;
    for (std::size_t i = 0; i < items.size(); ++i)
        if (items[i]) children.emplace(items[i]->parentId, i);

    // Depth first without recursion (a list may nest deeply); a directory is entered once.
    std::set<DWORD> entered{parentId};
    using Range = std::pair<std::multimap<DWORD, std::size_t>::const_iterator,
                            std::multimap<DWORD, std::size_t>::const_iterator>;
    std::vector<Range> stack{children.equal_range(parentId)};
    while (!stack.empty()) {
        Range& top = stack.back();
        if (top.first == top.second) {
            stack.pop_back();
            continue;
        }
        const std::size_t i = top.first->second;
        ++top.first;
        // A record that is its own ancestor is the walk's start met again through a cycle:
        // the start itself is never part of its subtree.
        if (items[i]->id == parentId && parentId != 0) continue;
        indexes.push_back(i);
        const COURSE_ITEM& item = *items[i];
        if (item.IsDirectory() && entered.insert(item.id).second)
            stack.push_back(children.equal_range(item.id));
    }
}

void DeleteSubtree(DWORD parentId, CCourseList& list, std::vector<std::string>* sources) {
    std::vector<std::size_t> indexes;
    CollectSubtree(parentId, list, indexes);
    auto& items = list.Items();
    for (std::size_t i : indexes) {
        if (!items[i]) continue;
        if (sources && items[i]->IsCourse() && !items[i]->Source().empty())
            sources->emplace_back(items[i]->Source());
        items[i].reset();
    }
    items.erase(std::remove(items.begin(), items.end(), nullptr), items.end());
}

void CCourseList::DeletePackedFile(std::string_view source, const fs::path& receiveDir) {
    if (source.empty() || receiveDir.empty()) return;
    for (std::size_t pos = 0; pos < source.size(); ++pos) {
        if (!IsSeparator(source[pos])) continue;
        const auto parts = PlainComponents(source.substr(pos + 1));
        if (!parts) continue;
        fs::path candidate = receiveDir;
        for (const auto& part : *parts)
            candidate /= part;
        std::error_code ec;
        if (!fs::exists(fs::symlink_status(candidate, ec)) || ec) continue;
        // The folder holding what was found; the received-files folder itself, or anything a
        // link leads out of it, is never deleted.
        const fs::path folder = candidate.parent_path();
        if (!IsStrictlyInside(folder, receiveDir)) return;
        if (fs::is_symlink(fs::symlink_status(folder, ec))) return;
        fs::remove_all(folder, ec);
        fs::path package = folder;
        package += ".kvz";
        fs::remove(package, ec);
        return;
    }
}
