#pragma once
// Environment variables a test changes, put back as they were when it ends.

#include <stdlib.h>

#include <cstdlib>
#include <initializer_list>
#include <optional>
#include <string>
#include <utility>
#include <vector>

class SavedEnvironment {
public:
    // Remembers the variables; with clear, also removes them for the test.
    void Save(std::initializer_list<const char*> names, bool clear)
    {
        for (const char* name : names) {
            const char* value = std::getenv(name);
            m_saved.emplace_back(name, value == nullptr ? std::nullopt : std::optional<std::string>(value));
            if (clear)
                unsetenv(name);
        }
    }

    void Restore()
    {
        for (const auto& [name, value] : m_saved) {
            if (value)
                setenv(name, value->c_str(), 1);
            else
                unsetenv(name);
        }
        m_saved.clear();
    }

private:
    std::vector<std::pair<const char*, std::optional<std::string>>> m_saved;
};
