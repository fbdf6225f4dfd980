/*
 * Implements the decode subcommand, which prints each record of a captured SQ610 reply datagram as
 * one JSON line. ReadDatagram takes the bytes from a file or stdin, either raw or as hex text, and
 * caps them at one datagram. PrintDecodedDatagram splits the datagram into records and prints each
 * decoded record, or a dropped line with the reason for any record that fails.
 */
#include "cli/decode_command.h"

#include <CLI/CLI.hpp>
#include <iostream>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>

#include "comm/byte_input.h"
#include "discovery/sq610/sq610_codec.h"
#include "discovery/store/device_row_text.h"
#include "discovery/store/record_json.h"

namespace {

constexpr size_t kMaxHexInput = 4 * kMaxDatagramSize;  // room for separators and line breaks

// Reads the address fields left in the record whose decode failed to say which address was
// unusable.
std::string DropReason(const DeviceRecord& r)
{
    if (r.ipVersion == kIpVersion6)
        return "unusable IPv6 address";
    return "unusable IPv4 address " + DottedText(r.ipv4Address);
}

struct DecodeOptions {
    std::string file;
    bool hex = false;
    bool showSecrets = false;
};

// In raw mode the read itself enforces the size cap; in hex mode the text cap is looser, so the
// parsed bytes are checked afterwards.
std::optional<std::string> ReadDatagram(const DecodeOptions& options, std::string& error)
{
    if (!options.hex)
        return ReadInput(options.file, std::cin, kMaxDatagramSize, error);
    const auto text = ReadInput(options.file, std::cin, kMaxHexInput, error);
    if (!text)
        return std::nullopt;
    const auto bytes = ParseHexBytes(*text, error);
    if (!bytes)
        return std::nullopt;
    // For example, hex text within the 4x cap can still parse to more bytes than one datagram
    // holds; that is refused here.
    if (bytes->size() > kMaxDatagramSize) {
        error = "datagram is longer than " + std::to_string(kMaxDatagramSize) + " bytes";
        return std::nullopt;
    }
    return std::string(bytes->begin(), bytes->end());
}

int RunDecode(const DecodeOptions& options)
{
    std::string error;
    const auto datagram = ReadDatagram(options, error);
    if (!datagram) {
        std::cerr << "tavrin-cli decode: " << error << '\n';
        // Exit code 2 for unreadable or malformed input; decoding itself never fails the command.
        return 2;
    }
    PrintDecodedDatagram(*datagram, options.showSecrets, std::cout);
    return 0;
}

}  // namespace

void PrintDecodedDatagram(const std::string& datagram, bool showSecrets, std::ostream& out)
{
    // Counts every record, decoded or not, so a dropped index is the record's zero-based position;
    // a dropped third record prints {"dropped": 2, ...}.
    int index = 0;
    // The string holds raw bytes, so it is viewed as uint8_t for the splitter.
    SplitReplyRecords(reinterpret_cast<const uint8_t*>(datagram.data()), datagram.size(),
                      [&](const uint8_t* record, size_t length) {
                          DeviceRecord decoded;
                          if (DecodeReplyRecord(record, length, &decoded)) {
                              out << JsonLine(RecordToJson(decoded, showSecrets)) << '\n';
                          } else {
                              nlohmann::ordered_json dropped{{"dropped", index}, {"reason", DropReason(decoded)}};
                              out << JsonLine(dropped) << '\n';
                          }
                          ++index;
                      });
}

void AddDecodeCommand(CLI::App& app, int& exitCode)
{
    auto options = std::make_shared<DecodeOptions>();
    CLI::App* command = app.add_subcommand(
        "decode", "Decode one captured SQ610 reply datagram and print each record it holds as a line of JSON.");
    command->add_option("file", options->file, "The datagram file; '-' or none reads standard input");
    command->add_flag("--hex", options->hex, "The input is hex text instead of raw bytes");
    // Without this flag RecordToJson is asked to leave the PPPoE account and password out.
    command->add_flag("--show-secrets", options->showSecrets,
                      "Also print the PPPoE account and password the records carry (left out otherwise)");
    command->callback([options, &exitCode] { exitCode = RunDecode(*options); });
}
