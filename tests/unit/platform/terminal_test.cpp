#include "platform/terminal.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <stdlib.h>
#include <termios.h>
#include <unistd.h>

#include <future>
#include <string>

namespace {

// What the terminal shows, until the text appears or `steps` quiet 20 ms steps have passed.
std::string Shown(int master, const std::string& until, int steps)
{
    std::string shown;
    char buffer[256];
    for (int i = 0; i < steps && shown.find(until) == std::string::npos; ++i) {
        pollfd entry{master, POLLIN, 0};
        if (poll(&entry, 1, 20) <= 0)
            continue;
        const ssize_t n = read(master, buffer, sizeof buffer);
        if (n <= 0)
            break;
        shown.append(buffer, static_cast<size_t>(n));
    }
    return shown;
}

// The prompt appears, the secret typed after it does not, and the terminal echoes again after.
TEST(Terminal, ASecretIsReadWithoutBeingShown)
{
    const int master = posix_openpt(O_RDWR | O_NOCTTY);
    ASSERT_GE(master, 0);
    ASSERT_EQ(grantpt(master), 0);
    ASSERT_EQ(unlockpt(master), 0);
    const int terminal = open(ptsname(master), O_RDWR | O_NOCTTY);
    ASSERT_GE(terminal, 0);

    auto typed = std::async(std::launch::async, [terminal] { return ReadSecretFrom(terminal, "Password: "); });
    EXPECT_NE(Shown(master, "Password: ", 100).find("Password: "), std::string::npos);
    ASSERT_EQ(write(master, "Kite 5678\r", 10), 10);
    EXPECT_EQ(typed.get(), "Kite 5678");
    EXPECT_EQ(Shown(master, "Kite", 5).find("Kite"), std::string::npos);

    termios after{};
    ASSERT_EQ(tcgetattr(terminal, &after), 0);
    EXPECT_NE(after.c_lflag & ECHO, 0u);
    close(terminal);
    close(master);
}

}  // namespace
