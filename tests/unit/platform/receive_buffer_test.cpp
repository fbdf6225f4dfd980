// A socket that cannot have the receive buffer it asks for keeps what the system allows, and the
// program says so once on standard error, however many sockets ask.
#include <gtest/gtest.h>

#include <linux/capability.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <limits>
#include <string>

#include "platform/datagram_network.h"

namespace {

int RmemMax()
{
    std::ifstream file("/proc/sys/net/core/rmem_max");
    int value = 0;
    file >> value;
    return value;
}

// Without CAP_NET_ADMIN, as an ordinary user runs, the kernel's cap cannot be passed.
bool DropNetAdmin()
{
    __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
    __user_cap_data_struct data[_LINUX_CAPABILITY_U32S_3]{};
    if (syscall(SYS_capget, &header, data) != 0)
        return false;
    const unsigned bit = 1u << (CAP_NET_ADMIN % 32);
    data[CAP_NET_ADMIN / 32].effective &= ~bit;
    data[CAP_NET_ADMIN / 32].permitted &= ~bit;
    data[CAP_NET_ADMIN / 32].inheritable &= ~bit;
    return syscall(SYS_capset, &header, data) == 0;
}

// Runs in a child process whose standard error is errWrite; the exit status tells whether every
// socket kept working.
[[noreturn]] void AskForBuffers(int errWrite, int small, int large)
{
    dup2(errWrite, STDERR_FILENO);
    if (!DropNetAdmin())
        _exit(10);
    auto fits = SystemNetwork().OpenUdpSocket();
    auto first = SystemNetwork().OpenUdpSocket();
    auto second = SystemNetwork().OpenUdpSocket();
    if (!fits || !first || !second)
        _exit(11);
    const bool kept =
        fits->SetReceiveBuffer(small) && first->SetReceiveBuffer(large) && second->SetReceiveBuffer(large);
    std::fflush(stderr);
    _exit(kept ? 0 : 12);
}

TEST(ReceiveBuffer, ABufferAboveTheSystemLimitIsTakenAsAllowedAndSaidOnce)
{
    const int limit = RmemMax();
    ASSERT_GT(limit, 4096);
    if (limit > std::numeric_limits<int>::max() / 2)
        GTEST_SKIP() << "net.core.rmem_max " << limit << " leaves no larger buffer to ask for";
    const int large = limit * 2;
    int pipeEnds[2];
    ASSERT_EQ(pipe(pipeEnds), 0);
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        close(pipeEnds[0]);
        AskForBuffers(pipeEnds[1], limit / 2, large);
    }
    close(pipeEnds[1]);
    std::string said;
    char buffer[512];
    for (ssize_t got; (got = read(pipeEnds[0], buffer, sizeof buffer)) > 0;)
        said.append(buffer, static_cast<size_t>(got));
    close(pipeEnds[0]);
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);

    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
    const std::string expected = "platform_unit_tests: the receive buffer is " + std::to_string(limit) +
                                 " bytes, not the " + std::to_string(large) + " asked for";
    EXPECT_EQ(said.find(expected), 0u) << said;
    EXPECT_EQ(said.find(" receive buffer ", expected.size()), std::string::npos) << "said twice: " << said;
    EXPECT_EQ(said.back(), '\n');
    EXPECT_EQ(said.find('\n'), said.size() - 1) << said;
}

}  // namespace
