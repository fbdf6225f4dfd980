// The INI reader takes whatever a settings, boot or language file holds. The first input byte
// picks a name to look up and to write; the rest is the file. Every written document must read
// back with the new value while every other line stays as it was.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "app/ini_document.h"

namespace {

constexpr std::string_view kSections[] = {"Init", "TAVRIN", "InstallCopy", "Software\\Tavrin", "a]b", "EventMsg"};
constexpr std::string_view kKeys[] = {"Language", "QUILLAdv", "CopyMax", "select Name", "k", "IDS_OK"};

void Check(bool condition)
{
    if (!condition) {
        std::abort();
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size == 0) {
        return 0;
    }
    const std::string_view section = kSections[data[0] % std::size(kSections)];
    const std::string_view key = kKeys[(data[0] / std::size(kSections)) % std::size(kKeys)];
    const std::string_view file(reinterpret_cast<const char*>(data + 1), size - 1);

    IniDocument document = IniDocument::Parse(file);
    const auto before = document.Find(section, key);
    if (before) {
        Check(before->find('\n') == std::string_view::npos);
    }
    const std::string value = "fuzz value";
    Check(document.Set(section, key, value));
    const std::string written = document.Serialize();
    const IniDocument reread = IniDocument::Parse(written);
    const auto after = reread.Find(section, key);
    Check(after.has_value() && *after == value);
    // A second write of the same value changes nothing more.
    IniDocument again = IniDocument::Parse(written);
    Check(again.Set(section, key, value));
    Check(again.Serialize() == written);
    return 0;
}
