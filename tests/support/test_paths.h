#pragma once

#include <filesystem>
#include <string>

namespace harlix::test {

// Folders of this checkout and of the build that runs the tests.
std::filesystem::path sourceDir();
std::filesystem::path binaryDir();
std::filesystem::path fixture(const std::string& relative);  // tests/fixtures/<relative>
// The bytes of tests/fixtures/<relative>; throws std::runtime_error naming the file when it is
// missing or cannot be read, so a lost fixture fails the test instead of feeding it an empty text.
std::string fixtureText(const std::string& relative);

// A fresh folder under $TMPDIR, removed with everything in it when the object goes.
class TempDir {
public:
    explicit TempDir(const std::string& prefix = "harlix-test");
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    const std::filesystem::path& path() const { return path_; }
    std::filesystem::path operator/(const std::string& name) const { return path_ / name; }

private:
    std::filesystem::path path_;
};

// Sets an environment variable for the object's lifetime, then puts the old value back.
class ScopedEnv {
public:
    ScopedEnv(std::string name, const std::string& value);
    ~ScopedEnv();
    ScopedEnv(const ScopedEnv&) = delete;
    ScopedEnv& operator=(const ScopedEnv&) = delete;

private:
    std::string name_;
    bool had_ = false;
    std::string old_;
};

}  // namespace harlix::test
