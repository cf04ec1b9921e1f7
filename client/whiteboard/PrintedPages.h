// Printed pages to the class: the pages of a printed document ("00000001.jkv", ... and, from
// other senders, "00000001.emf", ...) packed into one ".kvz" package under their bare names,
// a received package unpacked into a folder of its own, and the pages of a folder put on the
// whiteboard as background pictures, printed page k on whiteboard page k - 1.
//
// PackPages and UnpackPages may take long (rendering, compressing): they run on a worker
// thread and touch no widget. LoadPrintedPages runs on the interface thread.
#pragma once

#include <QString>

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

#include "base/BaseTypes.h"

class CWhiteBoardWnd;

namespace printed_pages {

// Pages of one printout; further pages are neither packed nor loaded.
inline constexpr int kMaxPrintedPages = 200;
// Bytes a received package may unpack to.
inline constexpr std::uint64_t kMaxUnpackedBytes = std::uint64_t{256} << 20;

// True for "NNNNNNNN.emf" and "NNNNNNNN.jkv" with NNNNNNNN from 1 to kMaxPrintedPages.
bool IsPageName(const std::string& name);

// A metafile page in the form that is smaller once compressed: the page file is rendered
// beside it and compared with a trial archive of the metafile; the larger form is deleted.
// chosen receives the path kept. False when the page cannot be rendered or compared.
bool ConvertPrintedPage(const std::filesystem::path& metafile, std::filesystem::path* chosen);

// Packs the pages of folder, in page order, into package (created; bare entry names). pages
// receives the count packed. False (and no package) when the package cannot be written.
bool PackPages(const std::filesystem::path& folder, const std::filesystem::path& package,
               int* pages);

// Unpacks a received page package into a new folder below parent (only page names; the
// bounds above) and turns metafile pages into page files there, so that loading never waits
// for rendering. The package is deleted. Nothing, and nothing left behind, on failure.
std::optional<std::filesystem::path> UnpackPages(const std::filesystem::path& package,
                                                 const std::filesystem::path& parent,
                                                 std::string* error = nullptr,
                                                 std::uint64_t maxBytes = kMaxUnpackedBytes);

// Puts the pages of folder on the board: every background picture goes, then page k from 1
// ("NNNNNNNN.emf", else ".jkv") becomes the background of page k - 1 until one is missing;
// loaded files are deleted. The board then shows its current page again. The count loaded.
int LoadPrintedPages(CWhiteBoardWnd& board, const QString& folder);

}  // namespace printed_pages
