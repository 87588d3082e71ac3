// The desktop's animation switch through the real GSettings (keyfile back end in a folder of
// the test's own), read at start and followed while the app runs.
#include <gtest/gtest.h>

#include "design/motion.h"
#include "design/motion_setting.h"
#include "support/net_namespace.h"
#include "support/quick_scene.h"
#include "support/test_paths.h"

namespace harlix {
namespace {

class MotionSettingTest : public ::testing::Test {
protected:
    MotionSettingTest()
        : config_("motion-setting"),
          backend_("GSETTINGS_BACKEND", "keyfile"),
          home_("XDG_CONFIG_HOME", config_.path().string()) {
        test::guiApp();
    }
    ~MotionSettingTest() override { Motion::setAppMedia(std::nullopt); }

    void set(const char* value) {
        const test::RunResult r =
            test::runProgram({"gsettings", "set", "org.gnome.desktop.interface", "enable-animations", value});
        ASSERT_EQ(r.code, 0) << r.errors;
    }

    test::TempDir config_;
    test::ScopedEnv backend_;
    test::ScopedEnv home_;
};

TEST_F(MotionSettingTest, ReadsTheSwitchAtStartAndFollowsIt) {
    {
        MotionSetting setting;
        ASSERT_TRUE(setting.read().has_value());
        EXPECT_FALSE(setting.read()->disableAnimations);
        EXPECT_EQ(Motion::d(std::chrono::milliseconds(280)).count(), 280);

        set("false");
        EXPECT_TRUE(
            test::spinUntil([] { return Motion::appMedia() && Motion::appMedia()->disableAnimations; }));
        EXPECT_EQ(Motion::d(std::chrono::milliseconds(280)).count(), 0);
        set("true");
        EXPECT_TRUE(
            test::spinUntil([] { return Motion::appMedia() && !Motion::appMedia()->disableAnimations; }));
    }
    // A reader made later, once the process's settings back end has seen the file change.
    set("false");
    EXPECT_TRUE(test::spinUntil([] { return MotionSetting().read()->disableAnimations; }));
    EXPECT_TRUE(Motion::appMedia()->disableAnimations);
}

}  // namespace
}  // namespace harlix
