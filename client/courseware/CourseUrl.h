// Addresses of courseware: mapping course URLs to local copies in the received-files folder and
// back, and the checks that every address passes before the browser is sent to it.
//
// Addresses that arrive from other members (page changes, replayed recordings) are hostile:
// only http and https, or a file inside the received-files folder, are followed. Local callers
// (the course tree, the address field, Home) may also use file addresses anywhere and
// about:blank; no caller may hand the browser a script address (javascript:) or any other
// scheme.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

// The longest address the pane works with; longer ones are refused.
inline constexpr std::size_t kMaxCourseUrlLength = 1023;

// Looks for a local copy of the file that url names: the path components of url (after the
// scheme, the host counting as the first component) are stripped from the front one at a time
// and the first remainder that exists under receiveDir wins ("http://h/c/t1/a.htm" tries
// h/c/t1/a.htm, c/t1/a.htm, t1/a.htm, a.htm). Components are percent-decoded; a remainder
// with an empty, "." or ".." component, or one that leads outside receiveDir through a link,
// is skipped. Query and fragment are not part of the file name.
//
// The path found (forward slashes), "" for an empty url (nothing to look for counts as
// found), nullopt when there is no copy.
std::optional<std::string> FindLocalCourseFile(std::string_view url,
                                               const std::filesystem::path& receiveDir);

// A local path as a file address: "file://" and the path, every byte but letters, digits,
// "-._~/" percent-encoded (so a blank is "%20" and a "%" in a name stays a "%").
std::string LocalFileUrl(std::string_view path);

// Turns an address into this member's own upload folder (".../<safe login>/...") into the
// server's course address of the same file: courseUrl followed by the text after the folder
// marker's first slash. Addresses of fewer than 5 characters, http addresses and addresses
// without the marker come back unchanged (backslashes turned into slashes).
std::string LocalToCourseURL(std::string_view url, std::string_view loginName,
                             std::string_view courseUrl);

// The scheme of an address, lower-cased; "" when it has none.
std::string UrlScheme(std::string_view url);

// May a local caller send the browser to url? http, https, file and about:blank; no control
// characters or blanks (browsers drop them, which would hide a scheme), at most
// kMaxCourseUrlLength bytes.
bool IsAllowedLocalUrl(std::string_view url);

// May an address received from another member be followed? http or https with a host, or a
// file address whose path lies inside receiveDir (after decoding, without "..", links
// resolved); the same text rules as IsAllowedLocalUrl.
bool IsAllowedReceivedUrl(std::string_view url, const std::filesystem::path& receiveDir);

// A frame name from another member: printable, no quotes or angle brackets, within a field.
bool IsAllowedFrameName(std::string_view name);

bool EqualsNoCase(std::string_view a, std::string_view b);
bool StartsWithNoCase(std::string_view text, std::string_view prefix);
std::string ToLowerAscii(std::string_view text);

// The outline, notes and navigation frames of a presentation saved as a frameset.
bool IsPresentationSideFrame(std::string_view frameName);
inline constexpr char kPresentationSlideFrame[] = "PPTSld";
