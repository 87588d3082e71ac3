#include <gtest/gtest.h>

#include <openssl/evp.h>
#include <openssl/rand.h>

#include <atomic>
#include <cstdlib>
#include <thread>

#include "core/http/http_trust.h"

namespace harlix {
namespace {

// Held to the end, as the process-wide client holds its trust.
HttpTrust* kept[4];

// The process-wide client's trust is never destroyed: a program that ends while its roots are
// still being read must end cleanly, not in OpenSSL's freed state.
TEST(HttpTrustExitTest, ProgramEndingWhileRootsLoadEndsCleanly) {
    EXPECT_EXIT(
        {
            for (HttpTrust*& t : kept) (void)(t = new HttpTrust(std::nullopt))->load();
            std::exit(0);
        },
        ::testing::ExitedWithCode(0), "");
}

// A pool's threads can still be using OpenSSL while the program ends: they must find its state
// whole, not freed by an exit handler of its own.
TEST(HttpTrustExitTest, ThreadsStillUsingOpenSslWhileTheProgramEndsFindItWhole) {
    EXPECT_EXIT(
        {
            (void)HttpTrust(std::nullopt);
            std::atomic<int> rounds{0};
            for (int i = 0; i < 4; ++i)
                std::thread([&rounds] {
                    unsigned char bytes[32];
                    unsigned char digest[EVP_MAX_MD_SIZE];
                    unsigned int size = 0;
                    for (;;) {
                        RAND_bytes(bytes, sizeof bytes);
                        EVP_MD* sha = EVP_MD_fetch(nullptr, "SHA256", nullptr);
                        EVP_Digest(bytes, sizeof bytes, digest, &size, sha, nullptr);
                        EVP_MD_free(sha);
                        ++rounds;
                    }
                }).detach();
            while (rounds < 100) std::this_thread::yield();
            std::exit(0);
        },
        ::testing::ExitedWithCode(0), "");
}

}  // namespace
}  // namespace harlix
