#include "hostid/GetMACAddress.h"

#include "hostid/internal/AdapterList.h"

extern "C" unsigned long long GetMACAddress(const char* ip) {
    try {
        const std::vector<bmmisc::AdapterInfo> adapters = bmmisc::ReadAdapters();
        const int chosen = bmmisc::ChooseAdapter(adapters, ip);
        return chosen < 0 ? 0 : bmmisc::HardwareAddressValue(adapters[chosen]);
    } catch (...) {
        // Out of memory while listing: no identifier rather than an exception through C.
        return 0;
    }
}
