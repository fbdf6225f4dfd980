#include "cli/message_command.h"

#include <gtest/gtest.h>
#include <poll.h>

#include <sstream>

#include "app/window_message_codes.h"
#include "app/window_message_endpoint.h"
#include "support/runtime_folder_fixture.h"

namespace {

class MessageCommandTest : public RuntimeFolderTest {
protected:
    struct Received {
        uint32_t code;
        std::u16string sender;
        std::vector<uint8_t> payload;
    };

    // The message sent, as the listening window took it; none when nothing arrived.
    std::optional<Received> SendAndReceive(const MessageOptions& options, int& exitCode)
    {
        std::optional<Received> received;
        WindowMessageEndpoint endpoint(
            [&](uint32_t code, const std::u16string& sender, const std::vector<uint8_t>& payload) {
                received = Received{code, sender, payload};
            });
        EXPECT_TRUE(endpoint.Listen(u"Tavrin"));
        exitCode = RunMessage(options, m_err);
        for (int step = 0; step < 100 && !received && exitCode == 0; ++step) {
            std::vector<pollfd> fds{{endpoint.ListenFd(), POLLIN, 0}};
            for (const int fd : endpoint.ConnectionFds()) {
                fds.push_back({fd, POLLIN, 0});
            }
            poll(fds.data(), fds.size(), 20);
            endpoint.OnListenReadable();
            for (const int fd : endpoint.ConnectionFds()) {
                endpoint.OnConnectionReadable(fd);
            }
        }
        return received;
    }

    std::ostringstream m_err;
};

TEST_F(MessageCommandTest, CloseRequestCarriesItsParameterZeroWhenNoneIsGiven)
{
    int exitCode = -1;
    const auto given = SendAndReceive({"Tavrin", "0x501", "-7", "Caller"}, exitCode);
    EXPECT_EQ(exitCode, 0);
    ASSERT_TRUE(given);
    EXPECT_EQ(given->code, kCloseRequestMessage);
    EXPECT_EQ(given->sender, u"Caller");
    EXPECT_EQ(CloseRequestParam(given->payload), -7);

    const auto absent = SendAndReceive({"Tavrin", "1281", std::nullopt, "tavrin-cli"}, exitCode);
    EXPECT_EQ(exitCode, 0);
    ASSERT_TRUE(absent);
    EXPECT_EQ(CloseRequestParam(absent->payload), 0);

    const auto other = SendAndReceive({"Tavrin", "0x10", std::nullopt, "tavrin-cli"}, exitCode);
    ASSERT_TRUE(other);
    EXPECT_EQ(other->code, kCloseWindowMessage);
    EXPECT_TRUE(other->payload.empty());
}

TEST_F(MessageCommandTest, NoWindowOfThatTitleIsExitOneWithTheReason)
{
    EXPECT_EQ(RunMessage({"Nobody", "0x501", std::nullopt, "tavrin-cli"}, m_err), 1);
    EXPECT_NE(m_err.str().find("no window titled \"Nobody\""), std::string::npos) << m_err.str();
}

TEST_F(MessageCommandTest, BadInputIsExitTwoAndSendsNothing)
{
    const MessageOptions cases[] = {
        {"Tavrin", "0x", std::nullopt, "x"},
        {"Tavrin", "0x1FFFFFFFF", std::nullopt, "x"},
        {"Tavrin", "-1", std::nullopt, "x"},
        {"Tavrin", "0x501", "2147483648", "x"},
        {"Tavrin", "0x501", "7x", "x"},
        {std::string(64, 'T'), "0x501", std::nullopt, "x"},
        {"Tavrin", "0x501", std::nullopt, std::string(64, 'F')},
    };
    for (const MessageOptions& options : cases) {
        int exitCode = -1;
        EXPECT_FALSE(SendAndReceive(options, exitCode));
        EXPECT_EQ(exitCode, 2) << options.to.substr(0, 8) << ' ' << options.code;
    }
}

}  // namespace
