#include "Platform/Net/CurlLibrary.h"

namespace net {

namespace {

SARVIK_DYNAMIC_LOADER(CurlLibrary, loadedCurl, "libcurl.so.4", SARVIK_CURL_FUNCTIONS)

} // namespace

const CurlLibrary& curlForURLs() {
    return loadedCurl();
}

const CurlLibrary& curl() {
    // Set up once, whichever thread asks first: the others wait for it.
    static const CurlLibrary& library = []() -> const CurlLibrary& {
        const CurlLibrary& loaded = loadedCurl();
        if (loaded.error.empty())
            loaded.curl_global_init(CURL_GLOBAL_DEFAULT);
        return loaded;
    }();
    return library;
}

} // namespace net
