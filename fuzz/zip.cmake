# The zip package reader on libzip. CZipArchive uses no Qt, so a small static library of it
# alone is enough.
find_package(PkgConfig REQUIRED)
pkg_check_modules(LIBZIP REQUIRED IMPORTED_TARGET libzip)
add_library(QvZipFuzz STATIC ${QV_ROOT}/platform/CZipArchive.cpp)
target_include_directories(QvZipFuzz PUBLIC ${QV_ROOT}/platform)
target_link_libraries(QvZipFuzz PUBLIC PkgConfig::LIBZIP)

qv_add_fuzzer(fuzz_zip_open LIBS QvZipFuzz)
