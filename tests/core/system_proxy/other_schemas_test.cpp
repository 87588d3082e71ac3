#include "bare_desktop.h"

namespace harlix {
namespace {

// Other programs' schemas, GNOME's proxy schema not among them.
TEST(SystemProxyWithOtherSchemas, ReadsNothingAndWritesNothing) {
    ASSERT_TRUE(test::installSchema("system_proxy/org.harlix.test.unrelated.gschema.xml"));
    test::expectNothingReadOrWritten();
}

}  // namespace
}  // namespace harlix
