#include "bare_desktop.h"

namespace harlix {
namespace {

// No schema of any program: GLib has no source of schemas at all.
TEST(SystemProxyWithoutSchemas, ReadsNothingAndWritesNothing) { test::expectNothingReadOrWritten(); }

}  // namespace
}  // namespace harlix
