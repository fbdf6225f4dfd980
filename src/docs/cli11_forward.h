#pragma once
// CLI11's classes by name only, for headers that take them by reference. CLI11 defines its
// validators in every file that includes it, so only the files that declare options or walk
// them include <CLI/CLI.hpp>.

namespace CLI {
class App;
class Option;
}  // namespace CLI
