// The course list: a tree of directories and courses kept in a course list file (".cwf").
//
// COURSE_ITEM, 308 bytes, the same in memory and in the file (integers little endian):
//
//    0  u32        id, unique within the list, from 1 on
//    4  u32        type: 1 directory, 2 course
//    8  u32        parent id: the directory holding the record, 0 for the top level
//   12  u32        tree item: the record's item while shown; meaningless in the file
//   16  u32        source kind (courses): 0 web site, 1 local file, 2 whiteboard, 3 online test
//   20  32 bytes   name, NUL-terminated, at most 31 bytes
//   52  256 bytes  source: URL or file path, NUL-terminated
//
// The file: u32 signature 0x55AA88FF, u32 next id, u32 record count n, then n records. Nothing
// follows; no version, no checksum.
//
// A course list file is the user's input: it is read whole but bounded, a file that ends inside
// its header or holds fewer records than it announces is refused, texts are always terminated,
// and the walks over the parent relation stop at a cycle.
#pragma once

#include <cstddef>
#include <filesystem>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "base/BaseTypes.h"

inline constexpr DWORD kCourseListMagic = 0x55AA88FF;
inline constexpr std::size_t kCourseItemSize = 308;
inline constexpr std::size_t kCourseListHeaderSize = 12;
inline constexpr std::size_t kCourseNameSize = 32;
inline constexpr std::size_t kCourseSourceSize = 256;
// The most records a list file may hold (about 6 MB); bigger files are refused unread.
inline constexpr std::size_t kMaxCourseItems = 20000;

inline constexpr DWORD kCourseTypeDirectory = 1;
inline constexpr DWORD kCourseTypeCourse = 2;

inline constexpr DWORD kSourceWebSite = 0;
inline constexpr DWORD kSourceLocalFile = 1;
inline constexpr DWORD kSourceWhiteboard = 2;
inline constexpr DWORD kSourceOnlineTest = 3;
inline constexpr DWORD kSourceKindCount = 4;

struct COURSE_ITEM {
    DWORD id = 0;
    DWORD type = 0;
    DWORD parentId = 0;
    DWORD treeItem = 0;
    DWORD sourceKind = 0;
    char name[kCourseNameSize] = {};
    char source[kCourseSourceSize] = {};

    bool IsDirectory() const { return type == kCourseTypeDirectory; }
    bool IsCourse() const { return type == kCourseTypeCourse; }
    std::string_view Name() const;
    std::string_view Source() const;
    void SetName(std::string_view text);    // cut at a character boundary to fit
    void SetSource(std::string_view text);  // the same
};

class CCourseList {
  public:
    CCourseList() = default;
    ~CCourseList() = default;
    CCourseList(const CCourseList&) = delete;
    CCourseList& operator=(const CCourseList&) = delete;
    CCourseList(CCourseList&&) = default;
    CCourseList& operator=(CCourseList&&) = default;

    // Reads a course list file. A file that cannot be opened: false, the list unchanged.
    // Otherwise the path is taken and the list emptied first; a file with another signature, one
    // that is damaged (ends inside its header or its records) or too big: false, empty list.
    // The stored next id is taken as it is unless a record already has that id or a higher
    // one, in which case it continues after the highest id, so ids stay unique.
    BOOL Load(const std::string& path);
    // The same on the bytes of a file (path left as it is): the list is emptied first.
    BOOL LoadBytes(std::span<const BYTE> bytes);
    // Writes the list to path (which becomes the list's path) or, without one, to its path.
    // False when the file cannot be written; the file is replaced whole or not at all.
    BOOL Save(const std::optional<std::string>& path = std::nullopt);
    // The id a new record gets, then counts on.
    DWORD NextId();
    // Removes the first record with that id.
    void RemoveItem(DWORD id);
    void Clear();

    // Appends a record (owned by the list); returns it.
    COURSE_ITEM* Append(const COURSE_ITEM& item);
    COURSE_ITEM* Find(DWORD id);
    const COURSE_ITEM* Find(DWORD id) const;
    const std::vector<std::unique_ptr<COURSE_ITEM>>& Items() const { return m_Items; }
    std::vector<std::unique_ptr<COURSE_ITEM>>& Items() { return m_Items; }
    const std::string& Path() const { return m_strPath; }
    void SetPath(std::string path) { m_strPath = std::move(path); }
    DWORD PeekNextId() const { return m_dwNextId; }

    // Deletes this member's unpacked local copy of a course and the package it came from: the
    // source's path with its leading components stripped one at a time, each under
    // receiveDir, longest first; the first that exists names the folder to delete (the folder
    // holding it) and the package "<folder>.kvz" beside it. Nothing outside receiveDir, and
    // never receiveDir itself, is deleted; components "." and ".." are never followed.
    static void DeletePackedFile(std::string_view source, const std::filesystem::path& receiveDir);

  private:
    std::string m_strPath;
    std::vector<std::unique_ptr<COURSE_ITEM>> m_Items;
    DWORD m_dwNextId = 1;
    DWORD m_dwMagic = kCourseListMagic;
};

// The indexes (into Items()) of every record below parentId, a directory before its contents,
// depth first; parentId 0 gives every record reachable from the top level. A directory is
// entered once only, so a damaged list with a cycle cannot hold the walk.
void CollectSubtree(DWORD parentId, const CCourseList& list, std::vector<std::size_t>& indexes);

// Removes every record below parentId (not parentId itself) and appends the non-empty sources
// of the removed courses to sources, when given.
void DeleteSubtree(DWORD parentId, CCourseList& list, std::vector<std::string>* sources);

// A record as 308 bytes and back.
void WriteCourseItem(const COURSE_ITEM& item, BYTE* out);
COURSE_ITEM ReadCourseItem(const BYTE* in);
