#pragma once

#include "core/system_proxy/system_proxy.h"

#include "support/qt_app.h"
#include "support/test_paths.h"

#include <gtest/gtest.h>

#include <QProcess>

#include <cstdlib>
#include <filesystem>
#include <string>

namespace harlix::test {

// A desktop whose schemas are only those a test installs. GLib looks for schemas under
// XDG_DATA_HOME, XDG_DATA_DIRS and GSETTINGS_SCHEMA_DIR once per process, so a program sets this
// up before its first use of GSettings, and one program can try only one such desktop.
inline const TempDir& bareDesktop() {
    static TempDir dir("harlix-bare-desktop");
    static const bool ready = [] {
        std::filesystem::create_directories(dir / "data/glib-2.0/schemas");
        std::filesystem::create_directories(dir / "config");
        setenv("XDG_DATA_HOME", (dir / "data").c_str(), 1);
        setenv("XDG_DATA_DIRS", (dir / "data").c_str(), 1);
        unsetenv("GSETTINGS_SCHEMA_DIR");
        setenv("XDG_CONFIG_HOME", (dir / "config").c_str(), 1);
        setenv("GSETTINGS_BACKEND", "keyfile", 1);
        return true;
    }();
    (void)ready;
    return dir;
}

// Compiles tests/fixtures/<relative> into the bare desktop's schemas.
inline bool installSchema(const std::string& relative) {
    const std::filesystem::path schemas = bareDesktop() / "data/glib-2.0/schemas";
    std::filesystem::path from = fixture(relative);
    std::filesystem::copy_file(from, schemas / from.filename());
    return QProcess::execute(QStringLiteral("glib-compile-schemas"),
                             {QString::fromStdString(schemas.string())}) == 0;
}

inline void expectNothingReadOrWritten() {
    const TempDir& dir = bareDesktop();
    qtApp();
    auto proxy = SystemProxy::forPlatform();
    EXPECT_EQ(await(proxy->capture()), std::nullopt);
    EXPECT_FALSE(await(proxy->apply(QStringLiteral("127.0.0.1"), 10808)));
    // Both kinds of snapshot: the exact one and the Windows members alone.
    await(proxy->restore(Json{{"backend", "gnome"}, {"flags", 1}, {"gnome", {{"mode", "none"}}}}));
    await(proxy->restore(Json{{"backend", "windows"}, {"flags", 3}, {"server", "127.0.0.1:10808"}}));
    EXPECT_FALSE(std::filesystem::exists(dir / "config" / "glib-2.0")) << "no settings file was made";
}

}  // namespace harlix::test
