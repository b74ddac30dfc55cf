// A patch run's setting for the tests: the program's directory and the system
// directory as scratch folders, a fresh codec and window, no faults armed.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>

#include "app/patch_command.h"
#include "fake_ui.h"
#include "fileops/file_faults.h"
#include "fileops/file_ops.h"
#include "test_support.h"

namespace ombrix::test {

class PatchFixture : public ::testing::Test {
protected:
    void SetUp() override {
        ResetCodec();
        ResetUi();
        ClearFileFaults();
        UseWideApi = IsWinNT();
        AppPath = U16(app.path()) + kPathSeparator;
        RestartTarget.clear();
#ifndef _WIN32
        setenv("OMBRIX_SYSTEM_DIR", system.path().c_str(), 1);
#endif
        sample = ReadFile(SampleTable());
    }
    void TearDown() override {
        ClearFileFaults();
        RestartTarget.clear();
    }

    // A fresh start for the next case of a table: codec, window, faults, and
    // neither the table nor its backup (files or folders) in place.
    void StartOver() {
        ResetCodec();
        ResetUi();
        ClearFileFaults();
        fs::remove_all(T());
        fs::remove_all(B());
    }

    fs::path T() const { return app / "liu-uni.tab"; }
    fs::path B() const { return app / "liu-uni.tab.bak"; }
    // What a file holds, or nothing when there is no such file.
    std::optional<Bytes> Content(const fs::path& path) const {
        if (!fs::exists(path) || fs::is_directory(path)) return std::nullopt;
        return ReadFile(path);
    }

    ScratchDir app{u"ombrix-app"};
    ScratchDir system{u"ombrix-system"};
    Bytes sample;
};

}  // namespace ombrix::test
