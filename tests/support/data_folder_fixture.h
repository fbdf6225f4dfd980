#pragma once
// Each test gets a fresh data folder through TAVRIN_DATA_DIR and a clean locale environment, so
// no test reads or writes the real home folder or depends on the machine's language.

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

#include "support/saved_environment.h"

class DataFolderTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        std::string pattern = (std::filesystem::temp_directory_path() / "tavrin_app_XXXXXX").string();
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        m_root = pattern;
        // The data folder itself does not exist yet, as on a computer that never ran the scanner.
        m_dataFolder = m_root + "/data/";
        m_saved.Save({"TAVRIN_DATA_DIR", "XDG_DATA_HOME", "LC_ALL", "LC_MESSAGES", "LANG"}, true);
        setenv("TAVRIN_DATA_DIR", m_dataFolder.c_str(), 1);
    }

    void TearDown() override
    {
        m_saved.Restore();
        std::error_code ignored;
        std::filesystem::remove_all(m_root, ignored);
    }

    void CreateDataFolder() { std::filesystem::create_directories(m_dataFolder + "FERRO38"); }

    static void WriteFile(const std::string& path, const std::string& bytes)
    {
        std::filesystem::create_directories(std::filesystem::path(path).parent_path());
        std::ofstream out(path, std::ios::binary | std::ios::trunc);
        out << bytes;
    }

    static std::string ReadFile(const std::string& path)
    {
        std::ifstream in(path, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }

    std::string m_root;
    std::string m_dataFolder;

private:
    SavedEnvironment m_saved;
};
