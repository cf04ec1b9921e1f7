// Small path and text helpers used across the program. Paths may come from settings written on
// another system, so the text helpers take both "/" and "\" as folder separators.
#pragma once

#include <cstddef>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "base/BaseTypes.h"

// The extension of the path's file name with its dot ("" when there is none):
// "/a/b.txt" -> ".txt".
std::string GetPathExt(std::string_view path);
// File title and extension: "/a/b.txt" -> "b.txt".
std::string GetPathFileName(std::string_view path);
// The file title without extension: "/a/b.txt" -> "b".
std::string GetPathTitle(std::string_view path);
// Everything up to and including the last separator; "" for a bare file name:
// "C:\a\b.txt" -> "C:\a\", "/a/b.txt" -> "/a/".
std::string GetPathDir(std::string_view path);

// Makes every folder level of path ("\" read as "/"); levels that exist are left alone. A
// level made only of leading separators is skipped. True when path is a folder afterwards.
bool CreateDirectoryTree(std::string_view path);
// Deletes everything below dir and dir itself. Symbolic links are never followed: a link
// inside the tree is removed as a link, and a dir that is itself a link is refused. False for
// an empty text, a dir that cannot be listed, or anything left behind.
bool DeleteDirectoryTree(std::string_view dir);

// Splits text in place at sep into at most count pieces: each separator up to the
// (count − 1)-th becomes a NUL, and the result holds the start of each piece. Starts not filled
// point at the text's end (its terminator), so there are always count of them:
// "a,b" with count 4 -> text "a\0b", starts {0, 2, 3, 3}.
std::vector<std::size_t> SplitString(std::string& text, int count, char sep);

// True when some element equals value.
bool FindInDWordArray(std::span<const DWORD> values, DWORD value);

// True when name can be used as one entry of a folder: not empty, not "." or "..", and
// without "/", "\" or NUL.
bool IsPlainFileName(std::string_view name);
