// Fixed-size text fields (names in member and classroom records, file names in messages):
// text is UTF-8, a field holds at most its size − 1 bytes, a cut never splits a character and
// the field is always terminated and zero-filled.
#pragma once

#include <cstddef>
#include <string_view>

// The byte count of the UTF-8 sequence lead starts: 1 for ASCII and for any byte that is not
// the lead of a multi-byte sequence (continuation bytes, invalid bytes).
std::size_t Utf8CharLength(unsigned char lead);

// The length of the longest prefix of text, at most maxBytes long, that does not end inside a
// UTF-8 character. NUL is an ordinary byte here. Bytes that are not valid UTF-8 are counted as
// single characters.
std::size_t Utf8CutLength(std::string_view text, std::size_t maxBytes);

// The same for the text up to its first NUL.
std::size_t Utf8PrefixLength(std::string_view text, std::size_t maxBytes);

// The text of a field: its bytes up to the first NUL, or all size bytes when there is none.
std::string_view FixedTextView(const char* field, std::size_t size);

template <std::size_t N>
std::string_view FixedTextView(const char (&field)[N]) {
    return FixedTextView(field, N);
}

// Stores text in a field of size bytes (size ≥ 1): cut as above to size − 1 bytes,
// terminated, the rest zero-filled.
void SetFixedText(char* field, std::size_t size, std::string_view text);

template <std::size_t N>
void SetFixedText(char (&field)[N], std::string_view text) {
    SetFixedText(field, N, text);
}
