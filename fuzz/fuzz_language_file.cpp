// The language-file reader and the format check on arbitrary text: reading never fails, every
// entry is found again under its own key, values stay within their limit, and the argument
// check of a format against itself agrees with its argument list.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "shell/LanguageFile.h"
#include "shell/internal/PrintfConversions.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const LanguageFile::Table table = LanguageFile::Parse(text);
    for (const auto& [key, value] : table.entries) {
        if (key.empty() || LanguageFile::FoldKey(key) != key) abort();
        if (value.size() > LanguageFile::kMaxValueBytes) abort();
        if (LanguageFile::ExpandLineBreaks(value).size() > value.size()) abort();
        const bool wellFormed = PrintfConversions::Arguments(value).has_value();
        if (PrintfConversions::SameArguments(value, value) != wellFormed) abort();
    }
    if (table.languageName.size() > LanguageFile::kMaxValueBytes) abort();
    (void)PrintfConversions::Arguments(text);
    (void)LanguageFile::ExpandLineBreaks(text);
    return 0;
}
