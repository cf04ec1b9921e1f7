// The audition messages' bodies: what goes out byte for byte, and hostile bodies that must
// be taken apart without reading past their end.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "bytes_fixture.h"
#include "protocol/AuditionMessages.h"

namespace {

using Bytes = std::vector<BYTE>;

Bytes Text(const std::string& s) {
    return Bytes(s.begin(), s.end());
}

using testbytes::Cat;

TEST(AuditionMessages, SetupBodiesAreByteExactWithZeroOneAndThreeDevices) {
    EXPECT_EQ(audition::BuildSetup(2, 0, {}), (Bytes{2, 0, 0}));
    EXPECT_EQ(audition::BuildSetup(1, 0, {"Default device"}),
              Cat({{1, 0, 1, 14, 0}, Text("Default device")}));
    EXPECT_EQ(audition::BuildSetup(4, 2, {"Default device", "null", "USB Mic"}),
              Cat({{4, 2, 3, 14, 0},
                   Text("Default device"),
                   {4, 0},
                   Text("null"),
                   {7, 0},
                   Text("USB Mic")}));
    const Bytes three = audition::BuildSetup(4, 2, {"Default device", "null", "USB Mic"});
    const auto parsed = audition::ParseSetup(three.data(), static_cast<int>(three.size()));
    ASSERT_TRUE(parsed);
    EXPECT_EQ(parsed->codec, 4);
    EXPECT_EQ(parsed->device, 2);
    EXPECT_EQ(parsed->names, (std::vector<std::string>{"Default device", "null", "USB Mic"}));
}

TEST(AuditionMessages, ATextLineOfTwoHundredCharactersKeepsThemAllAndItsZero) {
    const std::string typed = "  " + std::string(250, 'x') + " \r\n";
    const std::string line = audition::FormatLine("Teacher", typed);
    EXPECT_EQ(line, "Teacher: " + std::string(200, 'x') + "\r\n");
    const Bytes body = audition::BuildText(line);
    EXPECT_EQ(body, Cat({Text("Teacher: " + std::string(200, 'x') + "\r\n"), {0}}));
    EXPECT_EQ(body.size(), 9u + 200u + 2u + 1u);
    EXPECT_EQ(audition::FormatLine("Teacher", " \t "), "");
    // Characters, not bytes: 200 two-byte letters stay whole.
    std::string umlauts;
    for (int i = 0; i < 210; ++i)
        umlauts += "\xC3\xA4";
    EXPECT_EQ(audition::FormatLine("A", umlauts).size(), 3u + 400u + 2u);
    EXPECT_EQ(audition::BuildRemoteSet(3, 1), (Bytes{3, 1}));
}

TEST(AuditionMessages, HostileBodiesAreDroppedOrBounded) {
    struct Case {
        const char* name;
        Bytes body;
        bool taken;
        std::size_t names;
    };
    Bytes ten{0, 0, 10};
    for (int i = 0; i < 10; ++i)
        ten.insert(ten.end(), {1, 0, 'a'});
    Bytes longName{0, 0, 1, 0x10, 0x00};  // 4096 bytes
    longName.insert(longName.end(), 4096, 'n');
    const Case cases[] = {
        {"empty", {}, false, 0},
        {"short", {1, 0}, false, 0},
        {"count without entries", {1, 0, 2}, false, 0},
        {"name past the end", {1, 0, 1, 9, 0, 'a', 'b'}, false, 0},
        {"second entry cut", Cat({{1, 0, 2, 1, 0, 'a', 5, 0}, Text("ab")}), false, 0},
        {"ten names are not shown", ten, true, 0},
        {"nine names are", Bytes(ten.begin(), ten.end() - 3), false, 0},
        {"a long name is cut", longName, true, 1},
    };
    for (const Case& c : cases) {
        const auto parsed = audition::ParseSetup(c.body.data(), static_cast<int>(c.body.size()));
        EXPECT_EQ(parsed.has_value(), c.taken) << c.name;
        if (parsed) {
            EXPECT_EQ(parsed->names.size(), c.names) << c.name;
            for (const std::string& n : parsed->names)
                EXPECT_LE(n.size(), audition::kMaxNameBytes) << c.name;
        }
    }
    // Nine names listed but the count says 10: a count past the entries is dropped whole.
    Bytes nine{0, 0, 9};
    for (int i = 0; i < 9; ++i)
        nine.insert(nine.end(), {1, 0, 'a'});
    const auto shown = audition::ParseSetup(nine.data(), static_cast<int>(nine.size()));
    ASSERT_TRUE(shown);
    EXPECT_EQ(shown->names.size(), 9u);

    const Bytes codec7{7, 0};
    EXPECT_FALSE(audition::ParseRemoteSet(codec7.data(), 2)) << "codec 7";
    EXPECT_FALSE(audition::ParseRemoteSet(codec7.data(), 1)) << "short";
    const Bytes ok{4, 99};
    ASSERT_TRUE(audition::ParseRemoteSet(ok.data(), 2));  // the device is checked by the dialog

    const Bytes noZero = Text("Teacher: hi\r\n");
    EXPECT_FALSE(audition::ParseText(noZero.data(), static_cast<int>(noZero.size())));
    const Bytes huge = Cat({Text(std::string(5000, 'y')), {0}});
    const auto cut = audition::ParseText(huge.data(), static_cast<int>(huge.size()));
    ASSERT_TRUE(cut);
    EXPECT_EQ(cut->size(), static_cast<std::size_t>(audition::kMaxLineChars));
    const Bytes early = Cat({Text("a: b\r\n"), {0}, Text("rest")});
    EXPECT_EQ(audition::ParseText(early.data(), static_cast<int>(early.size())), "a: b\r\n");
}

}  // namespace
