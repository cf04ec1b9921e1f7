// The argument list a printf format expects, for checking that a translated format takes the
// same arguments as the English one before it is used with them.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace PrintfConversions {

// One entry per argument the format consumes, in order: "int" for a "*" width or precision,
// else the conversion's argument kind with its length modifier ("int", "hint", "lunsigned",
// "double", "Ldouble", "str", "lstr", "char", "ptr"). %% takes none. nullopt for a format that
// is malformed or uses what a translation must not: positional arguments ("%1$s") and %n.
std::optional<std::vector<std::string>> Arguments(std::string_view format);

// True when both formats are well-formed and take the same arguments in the same order.
bool SameArguments(std::string_view a, std::string_view b);

}  // namespace PrintfConversions
