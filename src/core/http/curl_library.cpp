#include "core/http/curl_library.h"

#include <QtGlobal>

#include <dlfcn.h>

#include <type_traits>

namespace harlix {

namespace {

constexpr const char* kSoname = "libcurl.so.4";

CurlLibrary open() {
    // Never closed: transfers and the library's own threads may run to the process's end.
    void* handle = ::dlopen(kSoname, RTLD_NOW | RTLD_LOCAL);
    if (!handle) qFatal("cannot load %s: %s", kSoname, ::dlerror());
    CurlLibrary lib{};
    const auto take = [handle](auto& field, const char* name) {
        void* symbol = ::dlsym(handle, name);
        if (!symbol) qFatal("%s has no %s", kSoname, name);
        field = reinterpret_cast<std::remove_reference_t<decltype(field)>>(symbol);
    };
    take(lib.global_init, "curl_global_init");
    take(lib.easy_init, "curl_easy_init");
    take(lib.easy_cleanup, "curl_easy_cleanup");
    take(lib.easy_setopt, "curl_easy_setopt");
    take(lib.easy_getinfo, "curl_easy_getinfo");
    take(lib.easy_strerror, "curl_easy_strerror");
    take(lib.multi_init, "curl_multi_init");
    take(lib.multi_cleanup, "curl_multi_cleanup");
    take(lib.multi_setopt, "curl_multi_setopt");
    take(lib.multi_add_handle, "curl_multi_add_handle");
    take(lib.multi_remove_handle, "curl_multi_remove_handle");
    take(lib.multi_socket_action, "curl_multi_socket_action");
    take(lib.multi_info_read, "curl_multi_info_read");
    take(lib.multi_strerror, "curl_multi_strerror");
    take(lib.slist_append, "curl_slist_append");
    take(lib.slist_free_all, "curl_slist_free_all");
    return lib;
}

}  // namespace

const CurlLibrary& libcurl() {
    static const CurlLibrary lib = open();
    return lib;
}

}  // namespace harlix
