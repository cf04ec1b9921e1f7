// A window layout: the main frame's placement and a flat copy of the bar-state profile (which
// bar is docked where, floating positions, visibility, the sizing bars' sizes). Saving a layout
// lets the frame and its bars write their state into the profile, copies the values into the
// document and writes the file; loading does the reverse, optionally moving the stored places
// of the layout's video bars onto the video bars that show a picture now.
//
// File (".klt"), little-endian, in the archive form the program has always written:
//   placement (length, flags, show command, minimised x/y, maximised x/y, normal rectangle),
//   twelve reserved words, a record count (u16, or 0xFFFF and a u32), then the records: the
//   first introduced by the class tag 0xFFFF, schema 1 and the name "CWRegKey", every further
//   one by the class reference 0x8001; each is section text, entry text and an i32 value; a
//   text is its length (one byte below 255, else 0xFF and a u16 below 0xFFFE, else 0xFF,
//   0xFFFF and a u32) and its bytes.
//
// Layout files can be edited or swapped by the user, so reading is bounded (file size, record
// count, text lengths) and anything inconsistent fails the whole load.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "bars/CWRegKey.h"

class IniFile;

// The frame's window placement as the layout file stores it.
struct LayoutPlacement {
    std::uint32_t length = 0;
    std::uint32_t flags = 0;
    std::uint32_t showCmd = 0;
    std::int32_t minX = 0, minY = 0;
    std::int32_t maxX = 0, maxY = 0;
    std::int32_t left = 0, top = 0, right = 0, bottom = 0;
    bool operator==(const LayoutPlacement&) const = default;
};

class CWLayoutDoc {
  public:
    // The size of the placement structure as it is stored in its length field.
    static constexpr std::uint32_t kPlacementLength = 44;
    static constexpr std::size_t kReservedCount = 12;
    // The records a capture makes: 39 sections x 43 entries, and the layout setting.
    static constexpr std::size_t kCapturedRecords = 39 * 43 + 1;
    // Bounds of what a load accepts.
    static constexpr std::size_t kMaxFileBytes = 4 * 1024 * 1024;
    static constexpr std::size_t kMaxRecords = 100000;
    static constexpr std::size_t kMaxTextBytes = 1024;
    // Video bar ids that a remapping load moves.
    static constexpr std::int32_t kFirstVideoBarId = 500;
    static constexpr std::int32_t kLastVideoBarId = 599;
    static constexpr std::string_view kLayoutSettingSection = "Layout Setting";

    CWLayoutDoc() = default;

    // Replaces the records by the 1678 values of the bar-state sections under prefix, each
    // -1 when the profile has no such value. Returns 1.
    int CaptureFromProfile(const IniFile& profile, std::string_view prefix);
    // Writes every record that does not hold -1 into the profile (only the bar-state sections
    // and entries of a capture under prefix, and the layout setting; other names a file may
    // carry are left out). With remap, the layout's visible video bars are first moved onto
    // m_CurrentBarIds. False when the document holds no record.
    bool ApplyToProfile(IniFile& profile, std::string_view prefix, bool remap);

    // The file's bytes, and reading them back; a failed read leaves the document empty.
    std::vector<std::uint8_t> Serialize() const;
    bool Deserialize(const std::uint8_t* data, std::size_t size);
    // Writes or reads the file; false on any error (a read error leaves the document empty).
    bool OnSaveDocument(const std::filesystem::path& path) const;
    bool OnOpenDocument(const std::filesystem::path& path);
    void DeleteContents();

    // The 39 section suffixes and 43 entry names of a capture, in capture order.
    static const std::vector<std::string>& SectionSuffixes();
    static const std::vector<std::string>& EntryNames();

    // Ids of the video bars that show a picture now; a remapping apply gives them the layout's
    // places of its visible video bars.
    std::vector<std::int32_t> m_CurrentBarIds;
    std::vector<CWRegKey> m_Records;
    LayoutPlacement m_Placement;
    std::array<std::uint32_t, kReservedCount> m_Reserved{};

  private:
    void RemapVideoBars(std::string_view prefix);
};
