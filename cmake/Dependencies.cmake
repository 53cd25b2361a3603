# Every third-party library comes from Debian (scripts/setup installs it) and is found here once,
# as an imported target that the folder libraries link to.
find_package(PkgConfig REQUIRED)

# A library that the program opens when first needed (Platform/Foundation/DynamicLibrary.h) is compiled against but
# never linked: <NAME>_HEADERS carries only its include folders and compile flags (linked, even a library
# whose functions are never called directly is loaded at every start of a sanitised program).
function(sarvik_headers_only name)
  add_library(${name}_HEADERS INTERFACE IMPORTED GLOBAL)
  set_target_properties(${name}_HEADERS PROPERTIES INTERFACE_INCLUDE_DIRECTORIES "${${name}_INCLUDE_DIRS}"
                                                   INTERFACE_COMPILE_OPTIONS "${${name}_CFLAGS_OTHER}")
endfunction()
find_package(Threads REQUIRED)
find_package(GTest REQUIRED)
find_package(benchmark QUIET)
find_package(simdjson REQUIRED)
find_package(fmt REQUIRED)

pkg_check_modules(SQLITE REQUIRED IMPORTED_TARGET GLOBAL sqlite3)
pkg_check_modules(ICU REQUIRED IMPORTED_TARGET GLOBAL icu-uc icu-i18n)
pkg_check_modules(LIBXML2 REQUIRED IMPORTED_TARGET GLOBAL libxml-2.0)
# HTTPS (and what plain HTTP of its own does not take) and the parsing of addresses go through libcurl, opened
# on first use (Platform/Net/CurlLibrary.h).
pkg_check_modules(CURL REQUIRED libcurl)
sarvik_headers_only(CURL)
# The cipher is OpenSSL's, opened on first use (Platform/Crypto); the organiser-server stand-in links it.
pkg_check_modules(OPENSSL REQUIRED IMPORTED_TARGET GLOBAL openssl)
sarvik_headers_only(OPENSSL)
pkg_check_modules(GLIB REQUIRED IMPORTED_TARGET GLOBAL glib-2.0)
pkg_check_modules(CAIRO REQUIRED IMPORTED_TARGET GLOBAL cairo)
pkg_check_modules(PANGO REQUIRED IMPORTED_TARGET GLOBAL pangocairo)
# pangocairo's fonts are fontconfig fonts (pangoft2): their font patterns tell a made-up slant.
pkg_check_modules(PANGOFT2 REQUIRED IMPORTED_TARGET GLOBAL pangoft2)
# Pango's fonts are found through fontconfig, whose configuration the program loads itself (Platform/Graphics).
pkg_check_modules(FONTCONFIG REQUIRED IMPORTED_TARGET GLOBAL fontconfig)
pkg_check_modules(SDL2 REQUIRED IMPORTED_TARGET GLOBAL sdl2)
pkg_check_modules(EGL REQUIRED IMPORTED_TARGET GLOBAL egl glesv1_cm)
pkg_check_modules(PNG REQUIRED IMPORTED_TARGET GLOBAL libpng)
# JPEG pictures are read and written with libjpeg, opened on first use (Platform/Graphics/Image.cpp).
pkg_check_modules(JPEG REQUIRED IMPORTED_TARGET GLOBAL libjpeg)
sarvik_headers_only(JPEG)
# Plain PNGs are inflated with libdeflate (Platform/Graphics/PlainPng.cpp): several times zlib's speed on the
# long repeats of drawn pictures. zlib stays for the tools.
pkg_check_modules(DEFLATE REQUIRED IMPORTED_TARGET GLOBAL libdeflate)
find_package(ZLIB REQUIRED)
# The quick PNGs (Platform/Graphics/QuickPng.cpp) are deflated with ISA-L, opened on first use: its level 1 took
# a sixth of the time of zlib's quickest level on a screenshot (libdeflate's quickest took more than zlib's),
# for a file a little smaller.
pkg_check_modules(ISAL REQUIRED libisal)
sarvik_headers_only(ISAL)
# The shipped event's files are unpacked with libbz2, opened on first use (Base/Network/HVEventManager.cpp); the
# tools and the tests that make events link it.
find_package(BZip2 REQUIRED)
pkg_check_modules(HTTPLIB REQUIRED IMPORTED_TARGET GLOBAL cpp-httplib)
# The credential store of the device layer, opened on demand (and GIO's D-Bus for the desktop's notification
# service).
pkg_check_modules(GIO REQUIRED IMPORTED_TARGET GLOBAL gio-2.0)
pkg_check_modules(LIBSECRET REQUIRED libsecret-1)
sarvik_headers_only(LIBSECRET)
# Crash reports are encoded with protobuf-c; protoc-c compiles their message at build time.
pkg_check_modules(PROTOBUFC REQUIRED IMPORTED_TARGET GLOBAL libprotobuf-c)
find_program(PROTOC_C protoc-c REQUIRED)
# The device calendar is a local iCalendar file, read and written with libical (opened on demand; tests that
# read the file link it).
pkg_check_modules(LIBICAL REQUIRED IMPORTED_TARGET GLOBAL libical)
sarvik_headers_only(LIBICAL)
# Barcodes are read from camera frames and written as pictures with ZXing-cpp, and webcams read through libv4l2,
# which converts their formats into RGB: both opened on demand.
pkg_check_modules(ZXING REQUIRED IMPORTED_TARGET GLOBAL zxing)
sarvik_headers_only(ZXING)
pkg_check_modules(LIBV4L2 REQUIRED libv4l2)
sarvik_headers_only(LIBV4L2)
# Sound notes are encoded and decoded, and video frames read, with FFmpeg's libraries.
pkg_check_modules(FFMPEG REQUIRED IMPORTED_TARGET GLOBAL libavformat libavcodec libavutil libswscale libswresample)
# The web view lays out HTML and CSS with litehtml (Debian ships no pkg-config file and a CMake package that
# leaves out the include path of the shared library).
find_path(LITEHTML_INCLUDE_DIR litehtml.h PATH_SUFFIXES litehtml REQUIRED)
find_library(LITEHTML_LIBRARY litehtml REQUIRED)
find_library(GUMBO_LIBRARY gumbo REQUIRED)
add_library(litehtml::litehtml INTERFACE IMPORTED GLOBAL)
set_target_properties(litehtml::litehtml PROPERTIES
  INTERFACE_INCLUDE_DIRECTORIES "${LITEHTML_INCLUDE_DIR}"
  INTERFACE_COMPILE_DEFINITIONS LITEHTML_UTF8
  INTERFACE_LINK_LIBRARIES "${LITEHTML_LIBRARY};${GUMBO_LIBRARY}")
# The optimised programs (the application and the benchmarks) take their heap from mimalloc: an import makes and
# frees millions of small values and texts, which it serves in about half the time of the C library's allocator.
# The sanitised, thread-sanitised and fuzzing trees keep the C library's, which the sanitisers replace with their own.
if(NOT SARVIK_SANITIZE AND NOT SARVIK_FUZZ AND NOT SARVIK_TSAN)
  find_library(MIMALLOC_LIBRARY mimalloc REQUIRED)
  set(SARVIK_LINKS_ARCHIVES ON)
endif()

# sarvik_archives(<imported target> <library> ...): a program whose SARVIK_LINK_ARCHIVES property is on links the
# imported library from Debian's archives of the libraries named (libNAME.a, in the order a one-pass linker
# needs; a target named among them is linked as it is), every other program from its shared libraries as
# before. Only the optimised tree's application sets it (Apps/sarvik): each shared library costs every start of
# the process its mapping, its relocations and the symbol lookups through it, and these ten were a fifth of the
# libraries a start loaded. The other programs keep the shared ones: ICU's data alone adds 30 MB to a program.
function(sarvik_archives imported)
  if(NOT SARVIK_LINKS_ARCHIVES)
    return()
  endif()
  set(archives)
  foreach(name IN LISTS ARGN)
    if(TARGET ${name})
      list(APPEND archives ${name})
    else()
      find_library(SARVIK_ARCHIVE_${name} lib${name}.a REQUIRED)
      list(APPEND archives ${SARVIK_ARCHIVE_${name}})
    endif()
  endforeach()
  get_target_property(shared ${imported} INTERFACE_LINK_LIBRARIES)
  set_target_properties(${imported} PROPERTIES INTERFACE_LINK_LIBRARIES
    "$<IF:$<BOOL:$<TARGET_PROPERTY:SARVIK_LINK_ARCHIVES>>,${archives},${shared}>")
endfunction()
# ICU's data comes with its code: a program built as a position-independent executable that used the code
# from the archives and the data from the shared library would copy all 30 MB of the data at each start.
sarvik_archives(PkgConfig::SQLITE sqlite3)
sarvik_archives(PkgConfig::ICU icui18n icuuc icudata)
sarvik_archives(PkgConfig::LIBXML2 xml2 lzma icuuc icudata ZLIB::ZLIB)
sarvik_archives(PkgConfig::DEFLATE deflate)
sarvik_archives(PkgConfig::PROTOBUFC protobuf-c)
sarvik_archives(litehtml::litehtml litehtml gumbo)
