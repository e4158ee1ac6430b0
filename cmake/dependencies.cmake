# zlib + minizip, PCRE2 (16-bit), GoogleTest, Google Benchmark.
# Natively they come from Debian's -dev packages; for mingw, zlib comes from
# libz-mingw-w64-dev and the rest from the cache that scripts/setup.sh fills, one folder
# per target.
add_library(quelmar_deps INTERFACE)
set(QUELMAR_CACHE "$ENV{QUELMAR_CACHE}")
if(NOT QUELMAR_CACHE)
  set(QUELMAR_CACHE /var/cache/quelmar)
endif()

if(QUELMAR_WINDOWS)
  # One folder per target: mingw (i686) and mingw64 (x86_64).
  if(CMAKE_SIZEOF_VOID_P EQUAL 8)
    set(mingw_deps ${QUELMAR_CACHE}/mingw64)
  else()
    set(mingw_deps ${QUELMAR_CACHE}/mingw)
  endif()
  list(APPEND CMAKE_FIND_ROOT_PATH ${mingw_deps}/pcre2 ${mingw_deps}/googletest ${mingw_deps}/minizip)
  set(PCRE2_USE_STATIC_LIBS ON)
  find_package(PCRE2 CONFIG REQUIRED COMPONENTS 16BIT PATHS ${mingw_deps}/pcre2 NO_DEFAULT_PATH)
  # The static archive, not the import library of zlib1.dll: the finder would otherwise
  # take libz.dll.a, which -static does not override, and no Windows ships that DLL.
  set(ZLIB_USE_STATIC_LIBS ON)
  find_package(ZLIB REQUIRED)
  get_target_property(zlib_archive ZLIB::ZLIB IMPORTED_LOCATION_RELEASE)
  if(NOT zlib_archive)
    get_target_property(zlib_archive ZLIB::ZLIB IMPORTED_LOCATION)
  endif()
  if(NOT zlib_archive MATCHES "libz\\.a$")
    message(FATAL_ERROR "zlib for mingw must be the static libz.a, found: ${zlib_archive}")
  endif()
  add_library(minizip STATIC IMPORTED)
  set_target_properties(minizip PROPERTIES
    IMPORTED_LOCATION ${mingw_deps}/minizip/lib/libminizip.a
    INTERFACE_INCLUDE_DIRECTORIES ${mingw_deps}/minizip/include)
  target_link_libraries(minizip INTERFACE ZLIB::ZLIB)
  target_link_libraries(quelmar_deps INTERFACE PCRE2::16BIT minizip ZLIB::ZLIB
    comctl32 shlwapi winhttp wininet ws2_32 version ole32 oleaut32 uuid gdi32 user32 shell32 bcrypt crypt32 iphlpapi)
  target_compile_definitions(quelmar_deps INTERFACE UNICODE _UNICODE _WIN32_WINNT=0x0601 WINVER=0x0601
    NOMINMAX WIN32_LEAN_AND_MEAN)
  # Static everything: the programs need only the DLLs that every Windows has.
  target_link_options(quelmar_deps INTERFACE -static -static-libgcc -static-libstdc++)
  find_package(GTest CONFIG REQUIRED PATHS ${mingw_deps}/googletest NO_DEFAULT_PATH)
else()
  find_package(PkgConfig REQUIRED)
  pkg_check_modules(PCRE2_16 REQUIRED IMPORTED_TARGET libpcre2-16)
  pkg_check_modules(MINIZIP REQUIRED IMPORTED_TARGET minizip)
  find_package(ZLIB REQUIRED)
  find_package(Threads REQUIRED)
  target_link_libraries(quelmar_deps INTERFACE PkgConfig::PCRE2_16 PkgConfig::MINIZIP ZLIB::ZLIB Threads::Threads)
  find_package(GTest REQUIRED)
  find_package(benchmark REQUIRED)
endif()
target_compile_definitions(quelmar_deps INTERFACE PCRE2_CODE_UNIT_WIDTH=16)
