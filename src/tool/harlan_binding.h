#pragma once
// libHarlanNetApi.so loaded from the program folder and its eight functions bound by name.
// Elsewhere the library is bound by ordinal; the ordinals stay in one table here, beside the
// names that stand for them. A missing library or function does not stop the tool: every
// call that cannot be made answers kStatusLibraryMissing.

#include <memory>
#include <string>
#include <vector>

#include "app/tool_client.h"
#include "tool/harlan_api.h"

// Callers check for the same file before they ask the tool to search.
inline constexpr const char* kHarlanLibraryName = kToolLibraryName;

struct HarlanFunctionName {
    int ordinal;
    const char* name;
};
extern const HarlanFunctionName kHarlanFunctions[8];

struct HarlanLoad {
    std::unique_ptr<HarlanApi> api;
    // What could not be found: the library's load error, or the names of missing functions.
    std::vector<std::string> missing;
};

// folder ends in '/'.
HarlanLoad LoadHarlanNetApi(const std::string& folder);
