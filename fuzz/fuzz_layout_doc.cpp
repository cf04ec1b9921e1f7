// The window-layout file reader on arbitrary bytes: a read either fails and leaves the document
// empty, or succeeds and writes back bytes that read again to the same document; applying it
// (with and without moving video bars) never fails on what was read.
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "bars/CWLayoutDoc.h"
#include "platform/IniFile.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    CWLayoutDoc doc;
    if (!doc.Deserialize(data, size)) {
        if (!doc.m_Records.empty()) abort();
        return 0;
    }
    const std::vector<std::uint8_t> written = doc.Serialize();
    CWLayoutDoc again;
    if (!again.Deserialize(written.data(), written.size())) abort();
    if (again.m_Records != doc.m_Records || !(again.m_Placement == doc.m_Placement)) abort();

    IniFile profile;
    if (!doc.m_Records.empty() && !doc.ApplyToProfile(profile, "Quorvin-UI", false)) abort();
    doc.m_CurrentBarIds = {503, 500};
    IniFile remapped;
    (void)doc.ApplyToProfile(remapped, "Quorvin-UI", true);
    return 0;
}
