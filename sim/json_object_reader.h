#pragma once
// Reading the simulator's JSON config: every key of an object has a reader, and a key
// without one is an error, so a misspelt setting never goes unnoticed.

#include <functional>
#include <map>
#include <nlohmann/json.hpp>
#include <string>

using KeyReader = std::function<bool(const nlohmann::json& value, std::string& error)>;

// Runs the reader of each key of j; error names the object (what) and the key on failure.
bool ReadObject(const nlohmann::json& j, const std::map<std::string, KeyReader>& readers, const std::string& what,
                std::string& error);
