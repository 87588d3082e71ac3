// harlix-inspect blocks mode: the selector's rows as the built program prints them, and the
// dispatcher's answer for pieces still to come.
#include "data/models/json.h"
#include "support/net_namespace.h"
#include "support/test_paths.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace harlix {
namespace {

// Runs the blocks command with the given arguments and checks the mode selector it prints as one
// JSON object, or the refusal. Mode, locale and proxy details come in as options; the title, the
// two rows and the address box come out in the chosen language. Good calls exit with 0, and both
// bad options and an unknown piece exit with 2 and an explanation in the error output.
test::RunResult blocks(std::vector<std::string> args) {
    args.insert(args.begin(), {(test::binaryDir() / "bin" / "harlix-inspect").string(), "blocks"});
    return test::runProgram(args);
}

TEST(InspectBlocksMode, PrintsTheRowsForTheModeLocaleAndProxy) {
    struct Case {
        const char* name;
        std::vector<std::string> args;
        const char* lang;
        const char* title;
        bool tunSelected;
        Json address;
    };
    const Case cases[] = {
        {"tun, no locale: English, no address",
         {"mode", "--mode", "tun"},
         "en",
         "Connection mode",
         true,
         nullptr},
        {"French: English",
         {"mode", "--mode", "proxy", "--locale", "fr_FR"},
         "en",
         "Connection mode",
         false,
         nullptr},
        {"Persian, proxy without the system proxy",
         {"mode", "--mode", "proxy", "--locale", "fa_IR", "--info", "127.0.0.1", "2080", "off"},
         "fa",
         "نحوه اتصال",
         false,
         {{"label", "آدرس پروکسی"},
          {"text", "127.0.0.1:2080"},
          {"copy", "کپی"},
          {"copied", "کپی شد"},
          {"note", "پروکسی سیستم تنظیم نشد؛ این آدرس رو دستی تو برنامه\u200cت بزن (HTTP یا SOCKS5)."},
          {"tone", "warningTone"}}},
        {"Spanish, system proxy on",
         {"mode", "--mode", "proxy", "--locale", "es", "--info", "127.0.0.1", "10808", "on"},
         "es",
         "Modo de conexión",
         false,
         {{"label", "Dirección del proxy"},
          {"text", "127.0.0.1:10808"},
          {"copy", "Copiar"},
          {"copied", "Copiado"},
          {"note", "El proxy del sistema está activo. Al desconectar vuelve a como estaba."},
          {"tone", "successTone"}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const test::RunResult run = blocks(c.args);
        // Output is parsed only after a good exit, since parsing anything but JSON would throw.
        ASSERT_EQ(run.code, 0) << run.errors;
        const Json out = Json::parse(run.output);
        EXPECT_EQ(out["lang"], c.lang);
        EXPECT_EQ(out["title"], c.title);
        // The size is settled first because both rows are read by index below, tun before proxy.
        ASSERT_EQ(out["options"].size(), 2u);
        EXPECT_EQ(out["options"][0]["mode"], "tun");
        EXPECT_EQ(out["options"][0]["icon"], "shield");
        EXPECT_EQ(out["options"][0]["selected"], c.tunSelected);
        EXPECT_EQ(out["options"][1]["mode"], "proxy");
        EXPECT_EQ(out["options"][1]["icon"], "globe");
        // The opposite of the first row, so exactly one of the two is selected in every case.
        EXPECT_EQ(out["options"][1]["selected"], !c.tunSelected);
        EXPECT_EQ(out["address"], c.address);
    }
}

TEST(InspectBlocksMode, RefusesBadArgumentsAndUnknownPieces) {
    struct Case {
        const char* name;
        std::vector<std::string> args;
        const char* error;
    };
    // 70000 is above 65535, the highest port number. Wrong options of a known piece bring up the
    // usage text, while an unknown piece is refused by its name.
    const Case cases[] = {
        {"no mode", {"mode"}, "usage"},
        {"unknown mode", {"mode", "--mode", "vpn"}, "usage"},
        {"port out of range", {"mode", "--mode", "proxy", "--info", "127.0.0.1", "70000", "on"}, "usage"},
        {"neither on nor off", {"mode", "--mode", "proxy", "--info", "127.0.0.1", "80", "yes"}, "usage"},
        {"a piece there is not", {"lamp"}, "no piece lamp"},
    };
    for (const Case& c : cases) {
        const test::RunResult run = blocks(c.args);
        EXPECT_EQ(run.code, 2) << c.name;
        // Looks for a part of the message only, so the rest of the wording can change freely; the
        // full text is printed on failure.
        EXPECT_NE(run.errors.find(c.error), std::string::npos) << c.name << ": " << run.errors;
    }
}

}  // namespace
}  // namespace harlix
