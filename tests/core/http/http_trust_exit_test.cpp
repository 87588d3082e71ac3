#include <gtest/gtest.h>

#include <cstdlib>

#include "core/http/http_trust.h"

namespace harlix {
namespace {

// The process-wide client's trust is never destroyed: a program that ends while its roots are
// still being read must end cleanly, not in OpenSSL's freed state.
TEST(HttpTrustExitTest, ProgramEndingWhileRootsLoadEndsCleanly) {
    EXPECT_EXIT(
        {
            for (int i = 0; i < 4; ++i) (void)(new HttpTrust(std::nullopt))->load();
            std::exit(0);
        },
        ::testing::ExitedWithCode(0), "");
}

}  // namespace
}  // namespace harlix
