/* What libBmMiscEx.so shows to the programs: GetMACAddress alone carries BMMISC_API; the rest
   of the library is built hidden. Usable from C and C++. */
#pragma once

#define BMMISC_API __attribute__((visibility("default")))
