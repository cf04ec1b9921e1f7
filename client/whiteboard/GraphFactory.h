// Makes a drawing object by its type id, as receivers and file readers do.
#pragma once

#include <memory>

#include "whiteboard/CGraph.h"
#include "whiteboard/GraphSettings.h"

// An object of a type that records name (pencil to text box, picture, group, background
// picture); null for any other type, the selection band included.
std::unique_ptr<CGraph> CreateGraph(DWORD type, const GraphSettings& settings = {});
// An object of a type a group or a whiteboard file may hold (pencil to text box); null for
// any other.
std::unique_ptr<CGraph> CreateGroupChild(DWORD type);
