// Layout documents: capture and apply through the profile, the file's bytes, the moving of
// video bars onto the bars that show video, and damaged or hostile files.
#include <gtest/gtest.h>

#include <QTemporaryDir>
#include <fstream>

#include "bars/CWLayoutDoc.h"
#include "base/ByteReader.h"
#include "platform/IniFile.h"

namespace {

constexpr const char* kPrefix = "Quorvin-UI";

CWLayoutDoc SmallDoc() {
    CWLayoutDoc doc;
    doc.m_Placement = {44, 0, 1, -1, -1, -1, -1, 10, 20, 810, 620};
    doc.m_Records = {{"Quorvin-UI-Bar4", "BarID", 500},
                     {"Quorvin-UI-Bar4", "Visible", 1},
                     {"Quorvin-UI-QDBar-500", "sizeVertCX", 180},
                     {"Quorvin-UI-Summary", "Bars", 5}};
    return doc;
}

TEST(BarsLayoutDoc, CaptureOfAnEmptyProfileHoldsOnlyAbsentValuesAndAppliesNothing) {
    IniFile profile;
    CWLayoutDoc doc;
    EXPECT_EQ(doc.CaptureFromProfile(profile, kPrefix), 1);
    ASSERT_EQ(doc.m_Records.size(), CWLayoutDoc::kCapturedRecords);
    EXPECT_EQ(doc.m_Records.size(), 1678u);
    for (const CWRegKey& r : doc.m_Records)
        EXPECT_EQ(r.value, -1);
    EXPECT_EQ(doc.m_Records.front().section, "Quorvin-UI-Bar0");
    EXPECT_EQ(doc.m_Records.front().entry, "BarID");
    EXPECT_EQ(doc.m_Records.back().section, "Layout Setting");
    EXPECT_EQ(doc.m_Records.back().entry, kPrefix);

    IniFile target;
    EXPECT_TRUE(doc.ApplyToProfile(target, kPrefix, false));
    EXPECT_TRUE(target.SectionNames().empty());
}

TEST(BarsLayoutDoc, CaptureThenApplyCarriesTheValuesButNeverAMinusOne) {
    IniFile profile;
    profile.SetInt("Quorvin-UI-QDBar-503", "sizeHorzCX", 321);
    profile.SetInt("Quorvin-UI-Bar7", "XPos", -1);  // held -1 at capture: not written back
    profile.SetInt("Quorvin-UI-Summary", "ScreenCY", 768);
    profile.SetInt("Somewhere else", "BarID", 5);
    CWLayoutDoc doc;
    doc.CaptureFromProfile(profile, kPrefix);
    IniFile target;
    ASSERT_TRUE(doc.ApplyToProfile(target, kPrefix, false));
    EXPECT_EQ(target.GetInt("Quorvin-UI-QDBar-503", "sizeHorzCX", 0), 321);
    EXPECT_EQ(target.GetInt("Quorvin-UI-Summary", "ScreenCY", 0), 768);
    EXPECT_FALSE(target.HasKey("Quorvin-UI-Bar7", "XPos"));
    EXPECT_FALSE(target.HasSection("Somewhere else"));
}

TEST(BarsLayoutDoc, ApplyWithoutRecordsFails) {
    CWLayoutDoc doc;
    IniFile target;
    EXPECT_FALSE(doc.ApplyToProfile(target, kPrefix, false));
}

TEST(BarsLayoutDoc, FileBytesFollowTheArchiveForm) {
    const CWLayoutDoc doc = SmallDoc();
    const std::vector<std::uint8_t> bytes = doc.Serialize();
    ByteReader r(bytes.data(), bytes.size());
    EXPECT_EQ(r.ReadU32(), 44u);
    r.Skip(4);
    EXPECT_EQ(r.ReadU32(), 1u);
    EXPECT_EQ(r.ReadI32(), -1);
    r.Seek(28);
    EXPECT_EQ(r.ReadI32(), 10);
    EXPECT_EQ(r.ReadI32(), 20);
    EXPECT_EQ(r.ReadI32(), 810);
    EXPECT_EQ(r.ReadI32(), 620);
    for (int i = 0; i < 12; ++i)
        EXPECT_EQ(r.ReadU32(), 0u);
    ASSERT_EQ(r.Position(), 92u);
    EXPECT_EQ(r.ReadU16(), 4);
    EXPECT_EQ(r.ReadU16(), 0xFFFF);
    EXPECT_EQ(r.ReadU16(), 1);
    EXPECT_EQ(r.ReadU16(), 8);
    EXPECT_EQ(r.ReadText(8), "CWRegKey");
    EXPECT_EQ(r.ReadU8(), 15);
    EXPECT_EQ(r.ReadText(15), "Quorvin-UI-Bar4");
    EXPECT_EQ(r.ReadU8(), 5);
    EXPECT_EQ(r.ReadText(5), "BarID");
    EXPECT_EQ(r.ReadI32(), 500);
    EXPECT_EQ(r.ReadU16(), 0x8001);

    CWLayoutDoc back;
    ASSERT_TRUE(back.Deserialize(bytes.data(), bytes.size()));
    EXPECT_EQ(back.m_Records, doc.m_Records);
    EXPECT_EQ(back.m_Placement, doc.m_Placement);
}

TEST(BarsLayoutDoc, LongCountsAndLongTextsRoundTrip) {
    CWLayoutDoc doc;
    doc.m_Records.assign(65536, CWRegKey{"S", "E", 7});
    doc.m_Records[3].section = std::string(300, 'x');  // 0xFF and a 16-bit length
    const std::vector<std::uint8_t> bytes = doc.Serialize();
    EXPECT_EQ(bytes[92], 0xFF);
    EXPECT_EQ(bytes[93], 0xFF);
    CWLayoutDoc back;
    ASSERT_TRUE(back.Deserialize(bytes.data(), bytes.size()));
    EXPECT_EQ(back.m_Records, doc.m_Records);
}

TEST(BarsLayoutDoc, SaveAndOpenAFile) {
    QTemporaryDir dir;
    const std::filesystem::path path = std::filesystem::path(dir.path().toStdString()) / "x.klt";
    const CWLayoutDoc doc = SmallDoc();
    ASSERT_TRUE(doc.OnSaveDocument(path));
    CWLayoutDoc back;
    ASSERT_TRUE(back.OnOpenDocument(path));
    EXPECT_EQ(back.m_Records, doc.m_Records);
    EXPECT_FALSE(back.OnOpenDocument(path.parent_path() / "missing.klt"));
    EXPECT_TRUE(back.m_Records.empty());
}

// Every cut of a valid file, and a few forged headers, are refused without a crash.
TEST(BarsLayoutDoc, DamagedFilesAreRefused) {
    const std::vector<std::uint8_t> good = SmallDoc().Serialize();
    for (std::size_t cut = 0; cut < good.size(); ++cut) {
        CWLayoutDoc doc;
        EXPECT_FALSE(doc.Deserialize(good.data(), cut)) << cut;
        EXPECT_TRUE(doc.m_Records.empty());
    }
    struct Forge {
        const char* name;
        std::size_t offset;
        std::vector<std::uint8_t> bytes;
    };
    const std::vector<Forge> forges = {
        {"huge count", 92, {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x7F}},
        {"wrong class name", 100, {'X'}},
        {"wrong schema", 96, {2, 0}},
        {"class reference before the class", 94, {0x01, 0x80}},
        {"null object tag", 94, {0x00, 0x00}},
        {"text longer than the file", 104, {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x7F}},
        {"wide text mark", 104, {0xFF, 0xFE, 0xFF}},
    };
    for (const Forge& f : forges) {
        std::vector<std::uint8_t> bad = good;
        std::copy(f.bytes.begin(), f.bytes.end(),
                  bad.begin() + static_cast<std::ptrdiff_t>(f.offset));
        CWLayoutDoc doc;
        EXPECT_FALSE(doc.Deserialize(bad.data(), bad.size())) << f.name;
    }
    std::vector<std::uint8_t> tooBig(CWLayoutDoc::kMaxFileBytes + 1, 0);
    CWLayoutDoc doc;
    EXPECT_FALSE(doc.Deserialize(tooBig.data(), tooBig.size()));
}

TEST(BarsLayoutDoc, RemapMovesTheLayoutsVideoBarOntoTheBarThatShowsVideo) {
    CWLayoutDoc doc;
    doc.m_Records = {
        {"Quorvin-UI-Bar4", "BarID", 500},
        {"Quorvin-UI-Bar4", "Visible", 1},
        {"Quorvin-UI-Bar5", "BarID", 501},
        {"Quorvin-UI-Bar5", "Visible", -1},  // counts as shown
        {"Quorvin-UI-Bar6", "BarID", 503},
        {"Quorvin-UI-Bar6", "Visible", 0},
        {"Quorvin-UI-Bar1", "Bar#0", 500},
        {"Quorvin-UI-Bar1", "Bar#1", 503},
        {"Quorvin-UI-QDBar-500", "sizeVertCX", 111},
        {"Quorvin-UI-QDBar-503", "sizeVertCX", 333},
    };
    doc.m_CurrentBarIds = {503};
    IniFile profile;
    ASSERT_TRUE(doc.ApplyToProfile(profile, kPrefix, true));
    EXPECT_EQ(profile.GetInt("Quorvin-UI-Bar4", "BarID", 0), 503);
    EXPECT_EQ(profile.GetInt("Quorvin-UI-Bar6", "BarID", 0), 500);
    EXPECT_EQ(profile.GetInt("Quorvin-UI-Bar1", "Bar#0", 0), 503);
    EXPECT_EQ(profile.GetInt("Quorvin-UI-Bar1", "Bar#1", 0), 500);
    // The sizes travel with the place: bar 503 now has what 500 had.
    EXPECT_EQ(profile.GetInt("Quorvin-UI-QDBar-503", "sizeVertCX", 0), 111);
    EXPECT_EQ(profile.GetInt("Quorvin-UI-QDBar-500", "sizeVertCX", 0), 333);
}

// A file of the largest size accepted, full of visible bars and names outside the bar state,
// is applied in one pass (no walk over all records per record) and writes only bar-state names.
TEST(BarsLayoutDoc, LargeHostileFileAppliesOnlyBarStateNames) {
    CWLayoutDoc doc;
    for (int i = 0; i < 40000; ++i) {
        const std::string section = "Quorvin-UI-Bar" + std::to_string(i);
        doc.m_Records.push_back({section, "Visible", 1});
        doc.m_Records.push_back({section, "BarID", 500 + i % 100});
    }
    doc.m_Records.push_back({"Quorvin-UI-Bar3", "Unknown entry", 5});
    doc.m_CurrentBarIds = {501, 502, 503, 504, 505, 506, 507};
    IniFile profile;
    ASSERT_TRUE(doc.ApplyToProfile(profile, kPrefix, true));
    EXPECT_LE(profile.SectionNames().size(), 28u);
    EXPECT_FALSE(profile.HasKey("Quorvin-UI-Bar3", "Unknown entry"));
    EXPECT_FALSE(profile.HasSection("Quorvin-UI-Bar28"));
}

TEST(BarsLayoutDoc, RemapLeavesBarsThatAlreadyHaveAPlaceAndRefusesTooManyBars) {
    CWLayoutDoc base;
    base.m_Records = {{"Quorvin-UI-Bar4", "BarID", 500},
                      {"Quorvin-UI-Bar4", "Visible", 1},
                      {"Quorvin-UI-QDBar-500", "sizeVertCX", 111}};
    for (const std::vector<std::int32_t>& current : {std::vector<std::int32_t>{500}, {501, 502}}) {
        CWLayoutDoc doc = base;
        doc.m_CurrentBarIds = current;
        IniFile profile;
        ASSERT_TRUE(doc.ApplyToProfile(profile, kPrefix, true));
        EXPECT_EQ(profile.GetInt("Quorvin-UI-Bar4", "BarID", 0), 500);
        EXPECT_EQ(profile.GetInt("Quorvin-UI-QDBar-500", "sizeVertCX", 0), 111);
    }
}

}  // namespace
