/*
 * Sends one window message from the command line. RunMessage parses the code, the two titles and
 * the optional parameter, and stops at the first bad one with exit 2. It then checks the private
 * runtime folder and hands the message to SendWindowMessage, with exit 1 when either of those
 * steps fails. AddMessageCommand binds the options to a shared MessageOptions that the
 * subcommand's callback reads after parsing, and it fills in param only when --param appeared.
 */
#include "cli/message_command.h"

#include <CLI/CLI.hpp>
#include <charconv>
#include <cstdint>
#include <iostream>
#include <limits>
#include <memory>
#include <span>
#include <string_view>
#include <type_traits>
#include <vector>

#include "app/window_message_codes.h"
#include "app/window_message_frame.h"
#include "app/window_message_send.h"
#include "comm/utf8.h"
#include "platform/runtime_folder.h"

namespace {

constexpr int kNotDelivered = 1;
constexpr int kBadInput = 2;

// Decimal, or hexadecimal after "0x"; the whole text must be the number.
template <typename Number> std::optional<Number> ParseNumber(std::string_view text)
{
    bool negative = false;
    // A sign is taken off only for signed types. For an unsigned type a leading '-' is left to
    // from_chars, which parses it into a negative magnitude that the check below refuses, and '+'
    // makes from_chars fail.
    if (std::is_signed_v<Number> && !text.empty() && (text.front() == '-' || text.front() == '+')) {
        negative = text.front() == '-';
        text.remove_prefix(1);
    }
    int base = 10;
    // The size() > 2 test keeps a bare "0x" in base 10, where from_chars stops at the 'x' and the
    // number is refused.
    if (text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
        base = 16;
        text.remove_prefix(2);
    }
    int64_t magnitude = 0;
    // Parsed into int64_t so that every int32_t and uint32_t value fits before the range check; a
    // second sign after a stripped one, as in "--5", comes back as a negative magnitude and is
    // refused.
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), magnitude, base);
    if (text.empty() || error != std::errc() || end != text.data() + text.size() || magnitude < 0) {
        return std::nullopt;
    }
    const int64_t value = negative ? -magnitude : magnitude;
    // Range of the target type: for int32_t, "-0x80000000" gives -2147483648 and passes, while
    // "0x80000000" gives 2147483648 and fails; for uint32_t, "0xFFFFFFFF" passes.
    if (value < static_cast<int64_t>(std::numeric_limits<Number>::min()) ||
        value > static_cast<int64_t>(std::numeric_limits<Number>::max())) {
        return std::nullopt;
    }
    return static_cast<Number>(value);
}

std::optional<std::u16string> ParseTitle(const std::string& text, const char* option, std::ostream& err)
{
    std::u16string title = Utf8ToUtf16(text);
    // The title is checked in its UTF-16 form, the form it is sent in, and the option name goes
    // into the error so the user knows which title was refused.
    if (!IsWindowTitle(title)) {
        err << "tavrin-cli message: " << option << " must be a window title of at most " << kMaxWindowTitleUnits
            << " characters\n";
        return std::nullopt;
    }
    return title;
}

// A close request always carries its parameter (0 when none is given); other messages carry
// one only when it is given.
std::optional<std::vector<uint8_t>> BuildPayload(uint32_t code, const MessageOptions& options, std::ostream& err)
{
    if (!options.param) {
        return code == kCloseRequestMessage ? CloseRequestPayload(0) : std::vector<uint8_t>{};
    }
    // Any given parameter, whatever the code, goes out through CloseRequestPayload; an empty
    // --param text fails here and gives exit 2.
    const auto param = ParseNumber<int32_t>(*options.param);
    if (!param) {
        err << "tavrin-cli message: --param must be a 32-bit signed number, not " << *options.param << '\n';
        return std::nullopt;
    }
    return CloseRequestPayload(*param);
}

}  // namespace

int RunMessage(const MessageOptions& options, std::ostream& err)
{
    const auto code = ParseNumber<uint32_t>(options.code);
    if (!code) {
        err << "tavrin-cli message: --code must be a 32-bit number such as 0x501, not " << options.code << '\n';
        return kBadInput;
    }
    // Checks run in order: code, --to, --from, payload. Each ternary skips the later ones once one
    // fails, so only the first bad option is reported, and any failure leaves payload empty and
    // returns kBadInput.
    const auto to = ParseTitle(options.to, "--to", err);
    const auto from = to ? ParseTitle(options.from, "--from", err) : std::nullopt;
    const auto payload = from ? BuildPayload(*code, options, err) : std::nullopt;
    if (!payload) {
        return kBadInput;
    }
    // Checked before sending: a missing runtime folder, or one not private to this user, counts as
    // not delivered (1), not as bad input.
    if (PrivateRuntimeFolder().empty()) {
        err << "tavrin-cli message: the private runtime folder is missing or not private to this user\n";
        return kNotDelivered;
    }
    if (!SendWindowMessage(*to, *code, *payload, *from)) {
        err << "tavrin-cli message: no window titled \"" << options.to << "\" took the message\n";
        return kNotDelivered;
    }
    return 0;
}

void AddMessageCommand(CLI::App& app, int& exitCode)
{
    // Held by shared_ptr because the callback runs during app.parse, after this function has
    // returned; the lambda's copy keeps it alive.
    auto options = std::make_shared<MessageOptions>();
    CLI::App* command = app.add_subcommand(
        "message", "Send one window message to the window of a title, e.g. the close request 0x501 to the scanner.");
    command->add_option("--to", options->to, "Title of the window to send to")->required();
    command->add_option("--code", options->code, "Message code, decimal or 0x hexadecimal (0x501: close request)")
        ->required();
    // --param is parsed into a plain string, and the option's count, not the text, tells an absent
    // parameter from an empty one: --param "" sets param to "", which ParseNumber then refuses.
    auto paramText = std::make_shared<std::string>();
    CLI::Option* param = command->add_option("--param", *paramText, "First parameter, sent as the 4-byte payload");
    // capture_default_str shows the struct's default sender title in the help.
    command->add_option("--from", options->from, "Sender's window title")->capture_default_str();
    command->callback([options, param, paramText, &exitCode] {
        if (param->count() > 0) {
            options->param = *paramText;
        }
        exitCode = RunMessage(*options, std::cerr);
    });
}
