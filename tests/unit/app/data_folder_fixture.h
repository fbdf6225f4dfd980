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

class DataFolderTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        std::string pattern = (std::filesystem::temp_directory_path() / "tavrin_app_XXXXXX").string();
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        m_root = pattern;
        // The data folder itself does not exist yet, as on a computer that never ran the scanner.
        m_dataFolder = m_root + "/data/";
        for (const char* name : kSavedVariables) {
            const char* value = std::getenv(name);
            m_saved.emplace_back(name, value == nullptr ? std::nullopt : std::optional<std::string>(value));
            unsetenv(name);
        }
        setenv("TAVRIN_DATA_DIR", m_dataFolder.c_str(), 1);
    }

    void TearDown() override
    {
        for (const auto& [name, value] : m_saved) {
            if (value) {
                setenv(name, value->c_str(), 1);
            } else {
                unsetenv(name);
            }
        }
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
    static constexpr const char* kSavedVariables[] = {"TAVRIN_DATA_DIR", "XDG_DATA_HOME", "LC_ALL",
                                                      "LC_MESSAGES", "LANG"};
    std::vector<std::pair<const char*, std::optional<std::string>>> m_saved;
};
