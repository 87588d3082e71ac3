#pragma once

// Smart routing asks the rule-set cache, which reads APPDATA (once per process) and the built-in
// values file. Every builder test process points both at a temporary folder before its first
// test, so no build ever reaches an outside address, and a test can lay rule-set files down.
#include "support/test_paths.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

namespace harlix::test {

class BuilderEnvironment : public testing::Environment {
public:
    void SetUp() override {
        dir_ = std::make_unique<TempDir>("harlix-builder");
        const auto builtin = dir_->path() / "builtin.json";
        std::ofstream(builtin) << "{}\n";
        appData_ = std::make_unique<ScopedEnv>("APPDATA", dir_->path().string());
        builtinEnv_ = std::make_unique<ScopedEnv>("HARLIX_BUILTIN", builtin.string());
    }
    void TearDown() override {
        builtinEnv_.reset();
        appData_.reset();
        dir_.reset();
    }

    static std::filesystem::path rulesDir() {
        const char* appData = std::getenv("APPDATA");
        return std::filesystem::path(appData ? appData : "") / "Harlix" / "rules";
    }

    // A file the cache counts as valid: more than 3 bytes, starting with "SRS".
    static void layRuleSet(const std::string& name) {
        std::filesystem::create_directories(rulesDir());
        std::ofstream(rulesDir() / (name + ".srs"), std::ios::binary) << "SRS" << std::string(5000, '\1');
    }
    static void removeRuleSets() {
        std::error_code ec;
        std::filesystem::remove(rulesDir() / "geosite-a.srs", ec);
        std::filesystem::remove(rulesDir() / "geoip-a.srs", ec);
    }

private:
    std::unique_ptr<TempDir> dir_;
    std::unique_ptr<ScopedEnv> appData_;
    std::unique_ptr<ScopedEnv> builtinEnv_;
};

// Registered once per test program that includes this header.
inline testing::Environment* const kBuilderEnvironment =
    testing::AddGlobalTestEnvironment(new BuilderEnvironment);

}  // namespace harlix::test
