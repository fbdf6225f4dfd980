/*
 * Escapes control bytes of a text in one pass, byte by byte. Every other byte is copied unchanged,
 * so valid UTF-8 stays intact.
 */
#include "comm/visible_text.h"

namespace {

constexpr char kHex[] = "0123456789abcdef";
constexpr unsigned char kDelete = 0x7F;
constexpr unsigned char kC1Lead = 0xC2;  // UTF-8 lead byte of U+0080 to U+00BF
constexpr unsigned char kC1Last = 0x9F;

void AppendHex(std::string& out, unsigned char byte)
{
    out += kHex[byte >> 4];
    out += kHex[byte & 0xF];
}

}  // namespace

std::string VisibleText(std::string_view text)
{
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        const auto byte = static_cast<unsigned char>(text[i]);
        // Example: ESC, 0x1B, becomes \x1b.
        if (byte < 0x20 || byte == kDelete) {
            out += "\\x";
            AppendHex(out, byte);
        } else if (byte == kC1Lead && i + 1 < text.size() && static_cast<unsigned char>(text[i + 1]) >= 0x80 &&
                   static_cast<unsigned char>(text[i + 1]) <= kC1Last) {
            out += "\\u00";
            AppendHex(out, static_cast<unsigned char>(text[++i]));
        } else {
            out += text[i];
        }
    }
    return out;
}
