// Registry values and key trees, kept in the registry's stand-in: a profile file in the
// per-user settings folder (AppPaths::RegistryFile()). Each key is one section named by its
// root and path, e.g. "[HKEY_CURRENT_USER\Software\Brelmont Software\Quorvel\Client]";
// values are its keys. Key and value names compare without regard to ASCII case, as in the
// registry. A DWORD value is stored as its decimal number; the unnamed (default) value of a
// key is stored under the name "@".
//
// Every call reads and rewrites the file under a process-wide lock, so the helpers may be
// called from any thread.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "base/BaseTypes.h"

enum class RegistryRoot { kClassesRoot, kCurrentUser, kLocalMachine, kUsers };
using HKEY = RegistryRoot;

// Value types.
inline constexpr DWORD kRegTypeString = 1;
inline constexpr DWORD kRegTypeDword = 4;

// Results of RegDeleteKeyTree (the error numbers callers test for).
inline constexpr long kRegSuccess = 0;
inline constexpr long kRegKeyNotFound = 2;
inline constexpr long kRegAccessDenied = 5;
inline constexpr long kRegInvalidParameter = 87;

// The name of the key's section in the stand-in file: root name, "\" and the path with
// surrounding and repeated backslashes removed.
std::string RegistrySectionName(HKEY root, std::string_view subkey);

// Deletes subkey with all its subkeys. kRegKeyNotFound when there is no such key,
// kRegInvalidParameter for an empty subkey (a whole root is never deleted), kRegAccessDenied
// when the file cannot be written.
long RegDeleteKeyTree(HKEY root, std::string_view subkey);
// True when RegDeleteKeyTree returned kRegSuccess.
bool DeleteRegKeyTree(HKEY root, std::string_view subkey);

// Creates the key if needed and writes the value. For kRegTypeDword the text is converted as
// atol does (leading blanks, sign, digits) and stored as an unsigned 32-bit number; any other
// type stores the text. False when the file cannot be written or the name or text cannot be
// stored (line breaks, "=" in a name).
bool WriteRegValue(HKEY root, std::string_view subkey, std::string_view name, std::string_view text,
                   DWORD type);
// Reads a value as text ("" for an empty value); false when the key or value is missing.
bool ReadRegString(HKEY root, std::string_view subkey, std::string_view name, std::string* out);
// The same into a buffer of outSize bytes, cut at a character boundary and terminated.
bool ReadRegString(HKEY root, std::string_view subkey, std::string_view name, char* out,
                   std::size_t outSize);

// Writes the DWORD "EmulationOnly" under HKEY_LOCAL_MACHINE "SOFTWARE\Microsoft\DirectDraw":
// 0 for hardware drawing, 1 for emulation. Kept for the settings pages that offer the choice.
void SetDirectDrawEmulation(bool hardware);
