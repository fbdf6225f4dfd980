// tavrin-cli tool: the input a job refuses before it reaches the tool.
#include <gtest/gtest.h>

#include <sstream>

#include "app/tool_records.h"
#include "cli/tool_command.h"

namespace {

// kDevice carries every field a job needs; kOtherDevice differs in mac and address, so the two
// make a valid two-device list.
constexpr char kDevice[] = R"({"mac":"0a7a13500001","ipv4Address":"10.77.0.2","controlPort":7108,"name":"NVR"})";
constexpr char kOtherDevice[] = R"({"mac":"0a7a13500002","ipv4Address":"10.77.0.3","controlPort":7108})";

TEST(ToolCommand, RefusesInputThatCannotMakeAJob)
{
    struct Case {
        const char* name;
        uint32_t code;
        std::string devices;
        ToolCommandOptions options;
        const char* says;
    };
    // Every variant below copies these complete options and changes one field, so each case is
    // refused for a single reason.
    ToolCommandOptions named;
    named.user = "admin";
    named.password = "Kite5678";
    named.name = "Lobby";
    ToolCommandOptions nothing = named;
    nothing.name.reset();
    ToolCommandOptions oneAddress = named;
    oneAddress.ip = "10.77.0.9";
    ToolCommandOptions badMask = named;
    badMask.mask = "255.255.255";
    ToolCommandOptions longName = named;
    // Sixteen lone 0xE4 bytes, which do not form valid UTF-8.
    longName.name = std::string(16, '\xE4');
    ToolCommandOptions longPassword = named;
    // Thirty-two bytes, one past the 31-byte maximum that the error message names.
    longPassword.password = std::string(32, 'p');
    ToolCommandOptions noFile = named;
    noFile.file = "/nonexistent/fw.bin";
    // Two distinct devices, one per line; the duplicate case appends kDevice to this list a second
    // time, without a trailing newline.
    const std::string two = std::string(kDevice) + "\n" + kOtherDevice + "\n";
    // With no device lines at all the error asks for at least one device.
    const Case cases[] = {
        {"no devices", TOOL_SET_NETWORK, "", named, "give 1 to"},
        {"not JSON", TOOL_SET_NETWORK, "scan output\n", named, "line 1: not a JSON object"},
        {"no control port", TOOL_SET_NETWORK, R"({"mac":"0a7a13500001","ipv4Address":"10.77.0.2"})", named,
         "controlPort"},
        {"no address", TOOL_SET_NETWORK, R"({"mac":"0a7a13500001","controlPort":1})", named, "ipv4Address"},
        {"a device twice", TOOL_SET_NETWORK, two + kDevice, named, "comes twice"},
        {"nothing to change", TOOL_SET_NETWORK, kDevice, nothing, "nothing to change"},
        {"one address for two devices", TOOL_SET_NETWORK, two, oneAddress, "one device"},
        {"a mask that is no address", TOOL_SET_NETWORK, kDevice, badMask, "--mask"},
        {"a name that is not text", TOOL_SET_NETWORK, kDevice, longName, "--name"},
        {"a password too long", TOOL_SET_DEFAULT, kDevice, longPassword, "31 bytes"},
        {"no firmware file", TOOL_FW_UPDATE, kDevice, noFile, "--file"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::istringstream in(c.devices);
        std::ostringstream out, err;
        // Exit code 2 means the input was refused before any tool ran: nothing goes to out, the
        // message names the cause, and the password never appears in it.
        EXPECT_EQ(RunToolJobs(c.code, c.options, in, out, err, SystemClock()), 2);
        EXPECT_EQ(out.str(), "");
        EXPECT_NE(err.str().find(c.says), std::string::npos) << err.str();
        EXPECT_EQ(err.str().find("Kite5678"), std::string::npos);
    }
}

}  // namespace
