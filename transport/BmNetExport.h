// What libBmNet.so shows to the programs: the socket classes and DownloadFile carry BMNET_API;
// everything else of the library is built hidden and stays inside it.
#pragma once

#define BMNET_API __attribute__((visibility("default")))
#define BMNET_LOCAL __attribute__((visibility("hidden")))

// The library's own types that public headers have to name (the state a socket shares with
// its threads). Declared hidden here, before any other declaration of them, so that nothing
// made from them (shared-pointer blocks, thread states) is exported with the classes naming
// them. Their headers include this one first.
namespace bmnet {
class BMNET_LOCAL CAssemblyList;
class BMNET_LOCAL ClientConnection;
class BMNET_LOCAL ListenCore;
}  // namespace bmnet
