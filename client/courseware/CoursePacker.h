// Packing a course for upload: a ".kvz" zip package named "<n>.kvz" in the received-files
// folder, whose entries are named relative to the folder the package was made from, so that
// the server, unpacking it into "<login>/<n>/", finds the start page at "<n>/<page>". An entry
// that lies outside that folder goes in under its bare name; no entry is ever absolute or
// climbs. Everything here may run on a worker thread; the process's current folder is never
// changed.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "base/BaseTypes.h"

namespace course_pack {

// The address field of a course holds this many characters.
inline constexpr std::size_t kMaxAddressLength = 255;

// Office documents and web pages, by a text anywhere in the lower-cased name.
bool IsOfficeFile(const std::string& name);
bool IsWebFile(const std::string& name);

// A package number for "<n>.kvz" and the conversion's working folder "<n>": from the clock,
// at most 9 digits so that "<n>.kvz" keeps whole in a 13-character server name.
std::int64_t NewPackageNumber();
std::filesystem::path PackagePath(const std::filesystem::path& receiveDir, std::int64_t n);

// The entry name of file in a package made from root: relative with "/", or the bare name
// when file is not below root.
std::string EntryNameFor(const std::filesystem::path& file, const std::filesystem::path& root);

// One file alone, under its safe name (its last 13 characters, others than letters, digits
// and "." replaced). entryName receives that name. False (and no package) on failure.
bool PackSingleFile(const std::filesystem::path& file, const std::filesystem::path& package,
                    std::string* entryName);
// Everything below folder (files of subfolders too), named relative to it.
bool PackFolder(const std::filesystem::path& folder, const std::filesystem::path& package);

struct Selection {
    std::filesystem::path path;
    bool isFolder = false;
};
// A web page with further files and folders picked beside it: the page, then every selected
// file, and every selected folder's files (with its subfolders when includeChildren), named
// relative to root.
bool PackWithSelection(const std::filesystem::path& page, const std::filesystem::path& root,
                       const std::vector<Selection>& selected, bool includeChildren,
                       const std::filesystem::path& package);

// The uploaded course's address "<courseUrl><safe login>/<title of the sent file>/<name>";
// nothing when it would not fit the course's address field.
std::optional<std::string> UploadAddress(const std::string& courseUrl, const std::string& login,
                                         const std::string& sentFile, const std::string& name);

}  // namespace course_pack
