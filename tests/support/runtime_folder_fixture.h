#pragma once
// Each test gets its own private runtime folder through TAVRIN_RUNTIME_DIR, short enough for
// socket paths, and the runtime variables are put back afterwards.

#include <gtest/gtest.h>
#include <stdlib.h>

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "support/saved_environment.h"

class RuntimeFolderTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_saved.Save({"TAVRIN_RUNTIME_DIR", "XDG_RUNTIME_DIR"}, false);
        std::string pattern = "/tmp/twm_XXXXXX";
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        m_root = pattern;
        m_folder = m_root + "/";
        setenv("TAVRIN_RUNTIME_DIR", m_root.c_str(), 1);
    }

    void TearDown() override
    {
        m_saved.Restore();
        std::error_code ignored;
        std::filesystem::remove_all(m_root, ignored);
    }

    std::string m_root;    // the runtime folder, as mkdtemp made it (mode 0700)
    std::string m_folder;  // the same with its trailing '/'

private:
    SavedEnvironment m_saved;
};
