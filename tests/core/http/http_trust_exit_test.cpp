#include <gtest/gtest.h>

#include <cstdlib>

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

}  // namespace
}  // namespace harlix
