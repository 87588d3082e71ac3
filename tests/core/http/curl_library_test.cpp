#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "core/http/curl_library.h"

namespace harlix {
namespace {

bool curlMapped() {
    std::ifstream maps("/proc/self/maps");
    for (std::string line; std::getline(maps, line);)
        if (line.find("/libcurl.so") != std::string::npos) return true;
    return false;
}

// The library is not part of the program's start: it is opened at the first call, once, and
// what it hands out works.
TEST(CurlLibraryTest, OpensAtTheFirstCallOnlyAndItsCallsWork) {
    EXPECT_FALSE(curlMapped()) << "libcurl came with the program's start";

    std::vector<const CurlLibrary*> seen(4);
    std::vector<std::thread> threads;
    for (const CurlLibrary*& s : seen) threads.emplace_back([&s] { s = &libcurl(); });
    for (std::thread& t : threads) t.join();
    for (const CurlLibrary* s : seen) EXPECT_EQ(s, seen[0]);
    EXPECT_TRUE(curlMapped());

    const CurlLibrary& curl = libcurl();
    ASSERT_EQ(curl.global_init(CURL_GLOBAL_DEFAULT), CURLE_OK);
    CURL* easy = curl.easy_init();
    ASSERT_NE(easy, nullptr);
    EXPECT_EQ(curl.easy_setopt(easy, CURLOPT_URL, "http://127.0.0.1:9/"), CURLE_OK);
    // A variadic call with a pointer to fill in.
    char* url = nullptr;
    ASSERT_EQ(curl.easy_getinfo(easy, CURLINFO_EFFECTIVE_URL, &url), CURLE_OK);
    EXPECT_STREQ(url, "http://127.0.0.1:9/");
    EXPECT_STREQ(curl.easy_strerror(CURLE_COULDNT_CONNECT), "Couldn't connect to server");
    curl_slist* headers = curl.slist_append(nullptr, "Accept: */*");
    ASSERT_NE(headers, nullptr);
    curl.slist_free_all(headers);
    curl.easy_cleanup(easy);

    CURLM* multi = curl.multi_init();
    ASSERT_NE(multi, nullptr);
    EXPECT_EQ(curl.multi_setopt(multi, CURLMOPT_MAXCONNECTS, 8L), CURLM_OK);
    EXPECT_STRNE(curl.multi_strerror(CURLM_BAD_HANDLE), "");
    EXPECT_EQ(curl.multi_cleanup(multi), CURLM_OK);
}

}  // namespace
}  // namespace harlix
