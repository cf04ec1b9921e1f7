#include "bars/CWLayoutDoc.h"

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <map>
#include <set>
#include <system_error>

#include "base/ByteReader.h"
#include "base/ByteWriter.h"
#include "platform/IniFile.h"

namespace {

constexpr std::uint16_t kNewClassTag = 0xFFFF;
constexpr std::uint16_t kClassRef = 0x8001;
constexpr std::uint16_t kSchema = 1;
constexpr std::string_view kClassName = "CWRegKey";
constexpr std::uint8_t kLongTextByte = 0xFF;
constexpr std::uint16_t kLongerText = 0xFFFF;
constexpr std::uint16_t kWideTextMark = 0xFFFE;
constexpr std::uint16_t kLongCount = 0xFFFF;
// The smallest record body: two empty texts and the value.
constexpr std::size_t kMinRecordBytes = 2 + 1 + 1 + 4;

void WriteText(ByteWriter& w, std::string_view text) {
    if (text.size() < kLongTextByte) {
        w.WriteU8(static_cast<std::uint8_t>(text.size()));
    } else if (text.size() < kWideTextMark) {
        w.WriteU8(kLongTextByte);
        w.WriteU16(static_cast<std::uint16_t>(text.size()));
    } else {
        w.WriteU8(kLongTextByte);
        w.WriteU16(kLongerText);
        w.WriteU32(static_cast<std::uint32_t>(text.size()));
    }
    w.WriteText(text);
}

bool ReadText(ByteReader& r, std::string* out) {
    std::size_t length = r.ReadU8();
    if (length == kLongTextByte) {
        length = r.ReadU16();
        if (length == kWideTextMark) return false;  // wide texts are never written
        if (length == kLongerText) length = r.ReadU32();
    }
    if (!r.Ok() || length > CWLayoutDoc::kMaxTextBytes || !r.Has(length)) return false;
    *out = r.ReadText(length);
    return r.Ok();
}

std::string Lower(std::string text) {
    for (char& c : text)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return text;
}

std::string BarSection(std::string_view prefix, std::int32_t id) {
    char buffer[32];
    std::snprintf(buffer, sizeof buffer, "-QDBar-%d", id);
    return std::string(prefix) + buffer;
}

}  // namespace

const std::vector<std::string>& CWLayoutDoc::SectionSuffixes() {
    static const std::vector<std::string> names = [] {
        std::vector<std::string> v;
        for (int i = 0; i < 28; ++i)
            v.push_back("-Bar" + std::to_string(i));
        for (int id = 500; id <= 507; ++id)
            v.push_back("-QDBar-" + std::to_string(id));
        v.push_back("-QDBar-109");
        v.push_back("-QDBar-110");
        v.push_back("-Summary");
        return v;
    }();
    return names;
}

const std::vector<std::string>& CWLayoutDoc::EntryNames() {
    static const std::vector<std::string> names = [] {
        std::vector<std::string> v = {"BarID",         "Docking",        "MRUDockBottomPos",
                                      "MRUDockID",     "MRUDockLeftPos", "MRUDockRightPos",
                                      "MRUDockTopPos", "MRUFloatStyle",  "MRUFloatXPos",
                                      "MRUFloatYPos",  "XPos",           "YPos"};
        for (int i = 0; i < 18; ++i)
            v.push_back("Bar#" + std::to_string(i));
        for (const char* n :
             {"Bars", "Floating", "Horz", "Visible", "Expanded", "sizeFloatCX", "sizeFloatCY",
              "sizeHorzCX", "sizeHorzCY", "sizeVertCX", "sizeVertCY", "ScreenCX", "ScreenCY"})
            v.push_back(n);
        return v;
    }();
    return names;
}

void CWLayoutDoc::DeleteContents() {
    m_Records.clear();
}

int CWLayoutDoc::CaptureFromProfile(const IniFile& profile, std::string_view prefix) {
    DeleteContents();
    m_Records.reserve(kCapturedRecords);
    for (const std::string& suffix : SectionSuffixes()) {
        const std::string section = std::string(prefix) + suffix;
        for (const std::string& entry : EntryNames())
            m_Records.push_back(
                {section, entry, profile.GetInt(section, entry, CWRegKey::kAbsent)});
    }
    m_Records.push_back({std::string(kLayoutSettingSection), std::string(prefix),
                         profile.GetInt(kLayoutSettingSection, prefix, CWRegKey::kAbsent)});
    return 1;
}

void CWLayoutDoc::RemapVideoBars(std::string_view prefix) {
    // The video bar id of each section (its first usable BarID), looked up once: a file may
    // hold many records, so nothing here walks the records once per record.
    std::map<std::string, std::int32_t> barIdOf;
    for (const CWRegKey& id : m_Records) {
        if (id.entry == "BarID" && id.value != CWRegKey::kAbsent && id.value >= kFirstVideoBarId &&
            id.value <= kLastVideoBarId)
            barIdOf.emplace(id.section, id.value);
    }
    // The layout's visible video bars, in record order.
    std::vector<std::int32_t> stored;
    for (const CWRegKey& visible : m_Records) {
        if (visible.entry != "Visible" || visible.value == 0) continue;
        auto found = barIdOf.find(visible.section);
        if (found != barIdOf.end()) stored.push_back(found->second);
    }
    std::vector<std::int32_t> current = m_CurrentBarIds;
    if (current.size() > stored.size()) return;

    // A bar that already has a place in the layout keeps it.
    for (std::size_t i = current.size(); i-- > 0;) {
        auto found = std::find(stored.begin(), stored.end(), current[i]);
        if (found != stored.end()) {
            stored.erase(found);
            current.erase(current.begin() + static_cast<std::ptrdiff_t>(i));
        }
    }
    for (std::size_t k = 0; k < current.size() && k < stored.size(); ++k) {
        const std::int32_t a = current[k];
        const std::int32_t b = stored[k];
        if (a == b) continue;
        const std::string sectionA = BarSection(prefix, a);
        const std::string sectionB = BarSection(prefix, b);
        for (CWRegKey& record : m_Records) {
            if (IniFile::NamesEqual(record.section, sectionA))
                record.section = sectionB;
            else if (IniFile::NamesEqual(record.section, sectionB))
                record.section = sectionA;
            if (record.entry.find("Bar#") != std::string::npos ||
                record.entry.find("BarID") != std::string::npos) {
                if (record.value == a)
                    record.value = b;
                else if (record.value == b)
                    record.value = a;
            }
        }
    }
}

bool CWLayoutDoc::ApplyToProfile(IniFile& profile, std::string_view prefix, bool remap) {
    if (m_Records.empty()) return false;
    if (remap) RemapVideoBars(prefix);
    // Only the bar-state names a layout holds are written: the profile stays small and its
    // sections known, whatever else a file may carry.
    std::set<std::string> sections;
    for (const std::string& suffix : SectionSuffixes())
        sections.insert(Lower(std::string(prefix) + suffix));
    std::set<std::string> entries;
    for (const std::string& entry : EntryNames())
        entries.insert(Lower(entry));
    for (const CWRegKey& record : m_Records) {
        if (record.value == CWRegKey::kAbsent) continue;
        const bool barState =
            sections.count(Lower(record.section)) != 0 && entries.count(Lower(record.entry)) != 0;
        const bool setting = IniFile::NamesEqual(record.section, kLayoutSettingSection) &&
                             IniFile::NamesEqual(record.entry, prefix);
        if (!barState && !setting) continue;
        profile.SetInt(record.section, record.entry, record.value);
    }
    return true;
}

std::vector<std::uint8_t> CWLayoutDoc::Serialize() const {
    ByteWriter w(96 + m_Records.size() * 32);
    w.WriteU32(m_Placement.length);
    w.WriteU32(m_Placement.flags);
    w.WriteU32(m_Placement.showCmd);
    for (std::int32_t v :
         {m_Placement.minX, m_Placement.minY, m_Placement.maxX, m_Placement.maxY, m_Placement.left,
          m_Placement.top, m_Placement.right, m_Placement.bottom})
        w.WriteI32(v);
    for (std::uint32_t v : m_Reserved)
        w.WriteU32(v);
    if (m_Records.size() < kLongCount) {
        w.WriteU16(static_cast<std::uint16_t>(m_Records.size()));
    } else {
        w.WriteU16(kLongCount);
        w.WriteU32(static_cast<std::uint32_t>(m_Records.size()));
    }
    bool first = true;
    for (const CWRegKey& record : m_Records) {
        if (first) {
            w.WriteU16(kNewClassTag);
            w.WriteU16(kSchema);
            w.WriteU16(static_cast<std::uint16_t>(kClassName.size()));
            w.WriteText(kClassName);
            first = false;
        } else {
            w.WriteU16(kClassRef);
        }
        WriteText(w, record.section);
        WriteText(w, record.entry);
        w.WriteI32(record.value);
    }
    return w.Take();
}

bool CWLayoutDoc::Deserialize(const std::uint8_t* data, std::size_t size) {
    DeleteContents();
    if (size > kMaxFileBytes) return false;
    ByteReader r(data, size);
    LayoutPlacement placement;
    placement.length = r.ReadU32();
    placement.flags = r.ReadU32();
    placement.showCmd = r.ReadU32();
    placement.minX = r.ReadI32();
    placement.minY = r.ReadI32();
    placement.maxX = r.ReadI32();
    placement.maxY = r.ReadI32();
    placement.left = r.ReadI32();
    placement.top = r.ReadI32();
    placement.right = r.ReadI32();
    placement.bottom = r.ReadI32();
    std::array<std::uint32_t, kReservedCount> reserved{};
    for (std::uint32_t& v : reserved)
        v = r.ReadU32();
    std::size_t count = r.ReadU16();
    if (count == kLongCount) count = r.ReadU32();
    if (!r.Ok() || count > kMaxRecords || count > r.Remaining() / kMinRecordBytes) return false;

    std::vector<CWRegKey> records;
    records.reserve(count);
    bool classKnown = false;
    for (std::size_t i = 0; i < count; ++i) {
        const std::uint16_t tag = r.ReadU16();
        if (tag == kNewClassTag) {
            const std::uint16_t schema = r.ReadU16();
            const std::uint16_t nameLength = r.ReadU16();
            if (!r.Ok() || schema != kSchema || nameLength != kClassName.size() ||
                !r.Has(nameLength))
                return false;
            if (r.ReadText(nameLength) != kClassName) return false;
            classKnown = true;
        } else if (tag != kClassRef || !classKnown) {
            return false;
        }
        CWRegKey record;
        if (!ReadText(r, &record.section) || !ReadText(r, &record.entry)) return false;
        record.value = r.ReadI32();
        if (!r.Ok()) return false;
        records.push_back(std::move(record));
    }
    m_Records = std::move(records);
    m_Placement = placement;
    m_Reserved = reserved;
    return true;
}

bool CWLayoutDoc::OnSaveDocument(const std::filesystem::path& path) const {
    const std::vector<std::uint8_t> bytes = Serialize();
    std::filesystem::path temp = path;
    temp += ".tmp";
    {
        std::ofstream out(temp, std::ios::binary | std::ios::trunc);
        if (!out) return false;
        out.write(reinterpret_cast<const char*>(bytes.data()),
                  static_cast<std::streamsize>(bytes.size()));
        if (!out) return false;
    }
    std::error_code ec;
    std::filesystem::rename(temp, path, ec);
    if (ec) {
        std::filesystem::remove(temp, ec);
        return false;
    }
    return true;
}

bool CWLayoutDoc::OnOpenDocument(const std::filesystem::path& path) {
    DeleteContents();
    std::error_code ec;
    if (!std::filesystem::is_regular_file(path, ec)) return false;
    const auto size = std::filesystem::file_size(path, ec);
    if (ec || size > kMaxFileBytes) return false;
    std::ifstream in(path, std::ios::binary);
    if (!in) return false;
    std::vector<std::uint8_t> bytes(static_cast<std::size_t>(size));
    in.read(reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    if (static_cast<std::size_t>(in.gcount()) != bytes.size()) return false;
    return Deserialize(bytes.data(), bytes.size());
}
