#include "net/HostId.h"

#ifndef QV_NO_HOST_ID_LIBRARY
#include "hostid/GetMACAddress.h"
#endif

DWORD GetAdapterAddress() {
#ifdef QV_NO_HOST_ID_LIBRARY
    // Built without the host-identifier library: no adapter is known.
    return 0;
#else
    return static_cast<DWORD>(GetMACAddress(nullptr) & 0xFFFFFFFFull);
#endif
}
