// harlix-inspect engine-check, run as the program it is: problems on standard output, warnings
// and read errors on standard error, and the exit code a script can act on.
#include "support/test_paths.h"

#include <gtest/gtest.h>

#include <sys/wait.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace harlix {
namespace {

// Runs the built harlix-inspect binary through the shell and checks its exit code, standard output
// and standard error. Each test writes its documents into the fixture's temporary folder, passes
// their quoted paths to run(), and gets an Outcome read back from the two files the output was
// redirected to. The expected codes are 0 when there are no problems, even with warnings, 1 when
// problems were found, and 2 for wrong usage or input that cannot be read or parsed.
struct Outcome {
    int code = -1;
    std::string out;
    std::string err;
};

// A missing or empty file gives an empty string, so a test sees "" rather than an error.
std::string slurp(const std::filesystem::path& file) {
    std::stringstream text;
    text << std::ifstream(file, std::ios::binary).rdbuf();
    return text.str();
}

class InspectEngineCheck : public testing::Test {
protected:
    std::string file(const std::string& name, const std::string& text) {
        std::ofstream(dir_ / name, std::ios::binary) << text;
        return (dir_ / name).string();
    }

    // args are passed through the shell as written; stdinText goes to standard input.
    Outcome run(const std::string& args, const std::string& stdinText = "") {
        // Written on every run, empty by default, so the program meets end of input at once
        // instead of waiting on a terminal.
        const std::string in = file("stdin.txt", stdinText);
        // args is not quoted here: callers quote their own paths, and an empty args leaves the
        // command with no file argument at all.
        const std::string line = (test::binaryDir() / "bin" / "harlix-inspect").string() + " engine-check " +
                                 args + " < '" + in + "' > '" + (dir_ / "out.txt").string() + "' 2> '" +
                                 (dir_ / "err.txt").string() + "'";
        const int status = std::system(line.c_str());
        Outcome r;
        // system() returns a wait status, not the exit code: on Linux, exit code 2 arrives as 512.
        // Anything but a normal exit becomes -1, which no test expects.
        r.code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        r.out = slurp(dir_ / "out.txt");
        r.err = slurp(dir_ / "err.txt");
        return r;
    }

    test::TempDir dir_{"harlix-inspect-engine-check"};
};

const char kClean[] = R"({"outbounds":[{"type":"direct","tag":"direct"}]})";
const char kBroken[] = R"({"outbounds":[{"type":"vles","tag":"a"},{"type":"direct","tag":"a"}]})";
// What kBroken prints when it is the single input. The duplicate is reported at the later
// outbound, index 1, and points back to index 0.
const char kBrokenLines[] =
    "outbounds[0].type: unknown outbound type \"vles\" (did you mean \"vless\"?)\n"
    "outbounds[1].tag: duplicate outbound/endpoint tag \"a\" (also outbounds[0])\n";

TEST_F(InspectEngineCheck, CleanDocumentPrintsNothingAndExitsZero) {
    const Outcome r = run("'" + file("clean.json", kClean) + "'");
    EXPECT_EQ(r.code, 0) << r.err;
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, "");
}

TEST_F(InspectEngineCheck, PrintsOneLinePerProblemAndExitsOne) {
    const Outcome r = run("'" + file("broken.json", kBroken) + "'");
    EXPECT_EQ(r.code, 1);
    EXPECT_EQ(r.out, kBrokenLines);
}

TEST_F(InspectEngineCheck, NamesTheFileOnEachLineWhenGivenSeveral) {
    const std::string broken = file("broken.json", kBroken);
    const std::string clean = file("clean.json", kClean);
    const Outcome r = run("'" + clean + "' '" + broken + "'");
    EXPECT_EQ(r.code, 1);
    EXPECT_EQ(r.out,
              broken + ": outbounds[0].type: unknown outbound type \"vles\" (did you mean \"vless\"?)\n" +
                  broken + ": outbounds[1].tag: duplicate outbound/endpoint tag \"a\" (also outbounds[0])\n");
}

TEST_F(InspectEngineCheck, WarningsGoToStandardErrorAndDoNotFail) {
    const Outcome r =
        run("'" + file("folded.json", "{\"Log\":{\"level\":\"info\",\"level\":\"warn\"}}") + "'");
    EXPECT_EQ(r.code, 0);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err,
              "Log.level: warning: duplicate JSON key \"level\" (the last one wins)\n"
              "Log: warning: key matches \"log\" only case-insensitively (Go accepts it; write \"log\")\n");
}

TEST_F(InspectEngineCheck, DashReadsStandardInput) {
    const Outcome r = run("-", kBroken);
    EXPECT_EQ(r.code, 1);
    EXPECT_EQ(r.out, kBrokenLines);
}

TEST_F(InspectEngineCheck, UsageAndUnreadableInputExitTwoWithAReason) {
    struct Row {
        const char* name;
        std::string args;
        std::string err;  // what standard error starts with
    };
    const std::string missing = (dir_ / "missing.json").string();
    const std::string notJson = file("not.json", "{\"log\": ");
    // The unknown-option row also passes a file that is not JSON, so it shows that the option is
    // reported ahead of the file's own fault.
    const Row rows[] = {
        {"no-file", "", "usage: harlix-inspect engine-check FILE..."},
        {"unknown-option", "-q '" + notJson + "'", "harlix-inspect engine-check: unknown option -q"},
        {"missing-file", "'" + missing + "'", "harlix-inspect engine-check: cannot read " + missing + ": "},
        {"not-json", "'" + notJson + "'", "harlix-inspect engine-check: " + notJson + " is not JSON: "},
    };
    for (const Row& row : rows) {
        const Outcome r = run(row.args);
        EXPECT_EQ(r.code, 2) << row.name;
        EXPECT_EQ(r.out, "") << row.name;
        // rfind with position 0 can match at the very start and nowhere else, so this is a "starts
        // with" test; the text after the prefix is left free.
        EXPECT_EQ(r.err.rfind(row.err, 0), 0u) << row.name << ": " << r.err;
    }
}

TEST_F(InspectEngineCheck, AnUnreadableFileStillLetsTheOthersBeChecked) {
    const std::string broken = file("broken.json", kBroken);
    // The missing file comes first, so stopping there would leave standard output empty. Its code
    // 2 outranks the 1 that the broken document gives alone.
    const Outcome r = run("'" + (dir_ / "missing.json").string() + "' '" + broken + "'");
    EXPECT_EQ(r.code, 2);
    EXPECT_NE(r.out.find(broken + ": outbounds[0].type: unknown outbound type"), std::string::npos) << r.out;
}

}  // namespace
}  // namespace harlix
