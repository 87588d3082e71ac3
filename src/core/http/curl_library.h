#pragma once

#include <curl/curl.h>

namespace harlix {

// The libcurl calls the HTTP client makes, taken from the library once it is first needed rather
// than when the program starts: libcurl and the libraries it brings along (LDAP, Kerberos, SSH,
// RTMP, GnuTLS, ... about thirty) took a fifth of the app's start before main.
struct CurlLibrary {
    decltype(&::curl_global_init) global_init;
    decltype(&::curl_easy_init) easy_init;
    decltype(&::curl_easy_cleanup) easy_cleanup;
    decltype(&::curl_easy_setopt) easy_setopt;
    decltype(&::curl_easy_getinfo) easy_getinfo;
    decltype(&::curl_easy_strerror) easy_strerror;
    decltype(&::curl_multi_init) multi_init;
    decltype(&::curl_multi_cleanup) multi_cleanup;
    decltype(&::curl_multi_setopt) multi_setopt;
    decltype(&::curl_multi_add_handle) multi_add_handle;
    decltype(&::curl_multi_remove_handle) multi_remove_handle;
    decltype(&::curl_multi_socket_action) multi_socket_action;
    decltype(&::curl_multi_info_read) multi_info_read;
    decltype(&::curl_multi_strerror) multi_strerror;
    decltype(&::curl_slist_append) slist_append;
    decltype(&::curl_slist_free_all) slist_free_all;
};

// libcurl.so.4, found by its soname in the system's library folders and opened on the first call
// (from any thread; a second caller waits for the first). Without it the process ends with the
// loader's message, as it would have at its start when the library was linked.
const CurlLibrary& libcurl();

}  // namespace harlix
