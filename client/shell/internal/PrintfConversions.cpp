#include "shell/internal/PrintfConversions.h"

namespace PrintfConversions {

namespace {

constexpr std::string_view kFlags = "-+ #0'";

bool IsDigit(char c) {
    return c >= '0' && c <= '9';
}

// Width or precision: digits, or "*" which takes an int argument. False on "1$"-style forms.
bool SkipNumber(std::string_view f, std::size_t* i, std::vector<std::string>* args) {
    if (*i < f.size() && f[*i] == '*') {
        ++*i;
        if (*i < f.size() && IsDigit(f[*i])) return false;  // "*1$"
        args->push_back("int");
        return true;
    }
    while (*i < f.size() && IsDigit(f[*i]))
        ++*i;
    return !(*i < f.size() && f[*i] == '$');
}

}  // namespace

std::optional<std::vector<std::string>> Arguments(std::string_view f) {
    std::vector<std::string> args;
    std::size_t i = 0;
    while (i < f.size()) {
        if (f[i] != '%') {
            ++i;
            continue;
        }
        ++i;
        if (i < f.size() && f[i] == '%') {
            ++i;
            continue;
        }
        while (i < f.size() && kFlags.find(f[i]) != std::string_view::npos)
            ++i;
        if (!SkipNumber(f, &i, &args)) return std::nullopt;
        if (i < f.size() && f[i] == '.') {
            ++i;
            if (!SkipNumber(f, &i, &args)) return std::nullopt;
        }
        std::string length;
        while (i < f.size() && std::string_view("hlLqjzZt").find(f[i]) != std::string_view::npos &&
               length.size() < 2) {
            length += f[i];
            ++i;
        }
        if (i >= f.size()) return std::nullopt;
        const char c = f[i++];
        std::string kind;
        switch (c) {
            case 'd':
            case 'i':
                kind = "int";
                break;
            case 'o':
            case 'u':
            case 'x':
            case 'X':
                kind = "unsigned";
                break;
            case 'e':
            case 'E':
            case 'f':
            case 'F':
            case 'g':
            case 'G':
            case 'a':
            case 'A':
                kind = "double";
                break;
            case 'c':
                kind = "char";
                break;
            case 's':
                kind = "str";
                break;
            case 'p':
                kind = "ptr";
                break;
            default:
                return std::nullopt;  // %n, unknown letters and a cut-off conversion
        }
        args.push_back(length + kind);
    }
    return args;
}

bool SameArguments(std::string_view a, std::string_view b) {
    const auto first = Arguments(a);
    const auto second = Arguments(b);
    return first && second && *first == *second;
}

}  // namespace PrintfConversions
