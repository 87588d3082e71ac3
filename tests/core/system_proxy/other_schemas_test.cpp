#include "without_proxy_schema.h"

#include <QProcess>

namespace harlix {
namespace {

// Other programs' schemas, GNOME's proxy schema not among them.
TEST(SystemProxyWithOtherSchemas, ReadsNothingAndWritesNothing) {
    const test::TempDir& dir = test::desktopWithoutProxySchema();
    const std::filesystem::path schemas = dir / "data/glib-2.0/schemas";
    std::filesystem::copy_file(test::fixture("system_proxy/org.harlix.test.unrelated.gschema.xml"),
                               schemas / "org.harlix.test.unrelated.gschema.xml");
    ASSERT_EQ(
        QProcess::execute(QStringLiteral("glib-compile-schemas"), {QString::fromStdString(schemas.string())}),
        0);
    test::expectNothingReadOrWritten();
}

}  // namespace
}  // namespace harlix
