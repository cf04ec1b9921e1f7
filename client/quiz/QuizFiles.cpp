#include "quiz/QuizFiles.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <fstream>
#include <system_error>

#include "base/ByteReader.h"
#include "base/ByteWriter.h"

namespace quiz {
namespace {

bool MarkerMatches(ByteReader& r, std::size_t field, const char* marker) {
    if (!r.Has(field)) return false;
    std::string text = r.ReadFixedText(field);
    const std::size_t n = std::strlen(marker);
    if (text.size() != n) return false;
    for (std::size_t i = 0; i < n; ++i)
        if (std::tolower(static_cast<unsigned char>(text[i])) !=
            std::tolower(static_cast<unsigned char>(marker[i])))
            return false;
    return true;
}

bool ReadHead(ByteReader& r) {
    return MarkerMatches(r, kVersionField, kVersionMarker) &&
           MarkerMatches(r, kEditionField, kEditionMarker);
}

void WriteHead(ByteWriter& out) {
    out.WriteFixedText(kVersionMarker, kVersionField);
    out.WriteFixedText(kEditionMarker, kEditionField);
}

// A text fills at most its field less the terminator.
void WriteField(ByteWriter& out, const std::string& text, std::size_t field) {
    out.WriteFixedText(std::string_view(text).substr(0, field - 1), field);
}

}  // namespace

std::optional<std::string> SafeDocumentName(std::string_view name) {
    const std::string s(name.substr(0, std::min(name.size(), name.find('\0'))));
    if (s.empty() || s == "." || s == ".." || s.find('/') != std::string::npos ||
        s.find('\\') != std::string::npos || s.find(':') != std::string::npos ||
        s.find("..") != std::string::npos)
        return std::nullopt;
    return s;
}

std::vector<BYTE> WritePaperBytes(const TestPaper& paper) {
    ByteWriter out(300 + 2 * paper.words.size() + paper.document.size());
    WriteHead(out);
    WriteField(out, paper.title, kTitleField);
    out.WriteU32(static_cast<DWORD>(paper.words.size()));
    for (WORD w : paper.words)
        out.WriteU16(w);
    out.WriteU32(paper.minutes);
    if (paper.hasDocument) {
        WriteField(out, paper.documentName, kDocNameField);
        out.WriteU32(static_cast<DWORD>(paper.document.size()));
        out.WriteBytes(paper.document.data(), paper.document.size());
    }
    return out.Take();
}

PaperRead ReadPaperBytes(std::span<const BYTE> bytes) {
    PaperRead result;
    ByteReader r(bytes);
    if (!ReadHead(r) || !r.Has(kTitleField)) {
        result.error = FileError::kFormat;
        return result;
    }
    TestPaper& p = result.paper;
    p.title = r.ReadFixedText(kTitleField);
    const DWORD n = r.Has(4) ? r.ReadU32() : 0;
    // The count is bounded by what the file holds.
    const std::size_t words = std::min<std::size_t>(n, r.Remaining() / 2);
    p.words.reserve(words);
    for (std::size_t i = 0; i < words; ++i)
        p.words.push_back(r.ReadU16());
    p.minutes = r.Has(4) ? r.ReadU32() : 0;
    if (r.Has(kDocNameField)) {
        p.documentName = r.ReadFixedText(kDocNameField);
        p.hasDocument = true;
        const DWORD size = r.Has(4) ? r.ReadU32() : 0;
        const std::size_t take = std::min<std::size_t>(size, r.Remaining());
        p.document.resize(take);
        r.ReadBytes(p.document.data(), take);
    }
    return result;
}

std::vector<BYTE> WriteVoteBytes(const QuizContent& vote) {
    ByteWriter out(kVoteFileSize);
    WriteHead(out);
    WriteField(out, vote.question, kTitleField);
    for (const std::string& c : vote.choices)
        WriteField(out, c, kChoiceField);
    out.WriteU8(vote.flag);
    out.WriteU8(vote.single);
    out.WriteU8(vote.key & kLetterBits);
    return out.Take();
}

std::optional<QuizContent> ReadVoteBytes(std::span<const BYTE> bytes) {
    ByteReader r(bytes);
    if (!ReadHead(r) || !r.Has(kTitleField)) return std::nullopt;
    QuizContent v;
    v.question = r.ReadFixedText(kTitleField);
    for (std::string& c : v.choices)
        c = r.Has(kChoiceField) ? r.ReadFixedText(kChoiceField) : std::string();
    v.flag = r.Has(1) ? r.ReadU8() : 0;
    v.single = r.Has(1) ? (r.ReadU8() ? 1 : 0) : 0;
    v.key = r.Has(1) ? (r.ReadU8() & kLetterBits) : 0;
    return v;
}

std::optional<std::vector<BYTE>> ReadWholeFile(const std::filesystem::path& path,
                                               std::uintmax_t maxBytes) {
    std::error_code ec;
    const auto size = std::filesystem::file_size(path, ec);
    if (ec || size > maxBytes) return std::nullopt;
    std::ifstream in(path, std::ios::binary);
    if (!in) return std::nullopt;
    std::vector<BYTE> bytes(static_cast<std::size_t>(size));
    in.read(reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    bytes.resize(static_cast<std::size_t>(in.gcount()));
    return bytes;
}

bool WriteWholeFile(const std::filesystem::path& path, std::span<const BYTE> bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    if (!out) return false;
    out.write(reinterpret_cast<const char*>(bytes.data()),
              static_cast<std::streamsize>(bytes.size()));
    return static_cast<bool>(out);
}

std::optional<std::filesystem::path> SaveDocument(const std::filesystem::path& folder,
                                                  const TestPaper& paper) {
    if (!paper.hasDocument) return std::nullopt;
    const auto name = SafeDocumentName(paper.documentName);
    if (!name) return std::nullopt;
    std::error_code ec;
    std::filesystem::create_directories(folder, ec);
    const std::filesystem::path target = folder / *name;
    // A link planted under the name is replaced, never followed.
    if (std::filesystem::is_symlink(target, ec)) std::filesystem::remove(target, ec);
    if (!WriteWholeFile(target, paper.document)) return std::nullopt;
    using std::filesystem::perms;
    std::filesystem::permissions(
        target, perms::owner_read | perms::owner_write | perms::group_read | perms::others_read,
        ec);
    return target;
}

}  // namespace quiz
