#include "core/system_proxy/windows_system_proxy.h"

#include "bare_desktop.h"

namespace harlix {
namespace {

using test::await;

std::string listed() {
    QProcess p;
    p.start(QStringLiteral("gsettings"),
            {QStringLiteral("list-recursively"), QStringLiteral("org.gnome.system.proxy")});
    p.waitForFinished(30000);
    return p.readAllStandardOutput().toStdString() + p.readAllStandardError().toStdString();
}

// A schema without use-same-proxy and the credentials switch: the keys it has still go and come back.
TEST(SystemProxyWithAnOlderSchema, WritesAndRestoresTheKeysItHas) {
    test::bareDesktop();
    ASSERT_TRUE(test::installSchema("system_proxy/older/org.gnome.system.proxy.gschema.xml"));
    test::qtApp();
    WindowsSystemProxy proxy;
    const std::string before = listed();
    ASSERT_NE(before.find("org.gnome.system.proxy mode 'none'"), std::string::npos) << before;

    std::optional<Json> snapshot = await(proxy.capture());
    ASSERT_TRUE(snapshot);
    EXPECT_FALSE((*snapshot)["gnome"].contains("use-same-proxy"));
    EXPECT_FALSE((*snapshot)["gnome"]["http"].contains("use-authentication"));

    ASSERT_TRUE(await(proxy.apply(QStringLiteral("127.0.0.1"), 10808)));
    const std::string applied = listed();
    EXPECT_NE(applied.find("org.gnome.system.proxy mode 'manual'"), std::string::npos) << applied;
    EXPECT_NE(applied.find("org.gnome.system.proxy.socks port 10808"), std::string::npos) << applied;

    await(proxy.restore(*snapshot));
    EXPECT_EQ(listed(), before);
}

}  // namespace
}  // namespace harlix
