// libcurl, opened on first use rather than linked: it brings some twenty libraries of its own (TLS, Kerberos,
// LDAP, SSH, RTMP), whose loading and set-up a start that has fetched nothing yet should not wait for.
// Its functions are called through the table: curl().curl_easy_init().
#pragma once

// Plain functions, not curl's type-checking macros, so that they can be taken from the library.
#define CURL_DISABLE_TYPECHECK
#include <curl/curl.h>

#include "Platform/Foundation/DynamicLibrary.h"

#define SARVIK_CURL_FUNCTIONS(X)                                                                             \
    X(curl_global_init)                                                                                      \
    X(curl_easy_init)                                                                                        \
    X(curl_easy_cleanup)                                                                                     \
    X(curl_easy_setopt)                                                                                      \
    X(curl_easy_getinfo)                                                                                     \
    X(curl_easy_strerror)                                                                                    \
    X(curl_multi_init)                                                                                       \
    X(curl_multi_cleanup)                                                                                    \
    X(curl_multi_setopt)                                                                                     \
    X(curl_multi_add_handle)                                                                                 \
    X(curl_multi_remove_handle)                                                                              \
    X(curl_multi_socket_action)                                                                              \
    X(curl_multi_info_read)                                                                                  \
    X(curl_slist_append)                                                                                     \
    X(curl_slist_free_all)                                                                                   \
    X(curl_url)                                                                                              \
    X(curl_url_cleanup)                                                                                      \
    X(curl_url_get)                                                                                          \
    X(curl_url_set)                                                                                          \
    X(curl_free)

namespace net {

SARVIK_DYNAMIC_TABLE(CurlLibrary, SARVIK_CURL_FUNCTIONS)

// The library, loaded and set up (curl_global_init) on first use, once for the process; a table whose `error`
// is not empty holds no function to call, and says why.
const CurlLibrary& curl();
// The library loaded but not set up: enough for its URL functions, without the transfers' set-up (TLS and the
// rest), which takes memory a program that only reads addresses does not need.
const CurlLibrary& curlForURLs();

} // namespace net
