/*
 * Locates the source and build folders and the fixtures, and gives tests two scoped changes to the
 * world outside the program: a private folder and an environment variable. The folder roots are
 * compiled in through macros, and fixture paths are built from the source root. TempDir and
 * ScopedEnv act in their constructors and undo the change in their destructors, so the lifetime of
 * the object bounds the change.
 */
#include "support/test_paths.h"

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <string>

namespace harlix::test {

std::filesystem::path sourceDir() { return HARLIX_SOURCE_DIR; }
std::filesystem::path binaryDir() { return HARLIX_BINARY_DIR; }
std::filesystem::path fixture(const std::string& relative) {
    return sourceDir() / "tests" / "fixtures" / relative;
}

std::string fixtureText(const std::string& relative) {
    const std::filesystem::path path = fixture(relative);
    std::error_code ec;
    // With an error_code a failed status query counts as "no such file" here, so the exception is
    // the one that names the fixture. A folder is refused as well.
    if (!std::filesystem::is_regular_file(path, ec))
        throw std::runtime_error("no fixture file " + path.string());
    std::ifstream in(path, std::ios::binary);
    std::string text{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    if (!in.is_open() || in.bad()) throw std::runtime_error("cannot read fixture " + path.string());
    return text;
}

TempDir::TempDir(const std::string& prefix) {
    const char* tmp = std::getenv("TMPDIR");
    // An empty TMPDIR counts as unset. mkdtemp replaces the X's in place, so pattern holds the
    // real name afterwards.
    std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/" + prefix + "-XXXXXX";
    if (!mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp failed");
    path_ = pattern;
}

TempDir::~TempDir() {
    // The error_code overload reports failure without throwing a filesystem_error, which must not
    // leave a destructor.
    std::error_code ec;
    std::filesystem::remove_all(path_, ec);
}

ScopedEnv::ScopedEnv(std::string name, const std::string& value) : name_(std::move(name)) {
    // Copied before setenv, which may invalidate the pointer from getenv.
    if (const char* v = std::getenv(name_.c_str())) {
        had_ = true;
        old_ = v;
    }
    setenv(name_.c_str(), value.c_str(), 1);
}

ScopedEnv::~ScopedEnv() {
    // had_ tells a variable that was set to an empty text from one that was not set.
    if (had_)
        setenv(name_.c_str(), old_.c_str(), 1);
    else
        unsetenv(name_.c_str());
}

}  // namespace harlix::test
