/*
 * Reads one typed line with echo turned off. ReadSecretFromTerminal opens /dev/tty itself and
 * hands it to ReadSecretFrom, which hides the input only when the descriptor is a terminal, writes
 * the prompt, reads the line and restores the terminal's earlier settings.
 */
#include "platform/terminal.h"

#include <fcntl.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>

namespace {

// Longer lines are no password anyone types.
constexpr size_t kMaxSecretBytes = 4096;

void WriteText(int fd, const std::string& text)
{
    size_t written = 0;
    while (written < text.size()) {
        const ssize_t n = write(fd, text.data() + written, text.size() - written);
        // Interrupted writes are retried; any other failure drops the rest of the text without
        // reporting it.
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return;
        written += static_cast<size_t>(n);
    }
}

std::optional<std::string> ReadLine(int fd)
{
    std::string line;
    char byte = 0;
    // One byte per read, so nothing after the newline is consumed; 4096 bytes before the newline
    // are accepted, while a 4097th ends the loop and gives none.
    while (line.size() <= kMaxSecretBytes) {
        const ssize_t n = read(fd, &byte, 1);
        if (n < 0 && errno == EINTR)
            continue;
        // At end of input a partial line is returned as it is; nothing read gives none.
        if (n <= 0)
            return line.empty() ? std::nullopt : std::optional<std::string>(line);
        if (byte == '\n')
            break;
        line += byte;
    }
    if (line.size() > kMaxSecretBytes)
        return std::nullopt;
    // A terminal sending CR LF leaves a '\r' that is dropped here.
    if (!line.empty() && line.back() == '\r')
        line.pop_back();
    return line;
}

}  // namespace

std::optional<std::string> ReadSecretFrom(int terminalFd, const std::string& prompt)
{
    termios original{};
    const bool isTerminal = tcgetattr(terminalFd, &original) == 0;
    if (isTerminal) {
        termios hidden = original;
        hidden.c_lflag &= ~static_cast<tcflag_t>(ECHO);
        // ECHONL still echoes the newline, so the cursor moves on after Enter.
        hidden.c_lflag |= ECHONL;
        // TCSAFLUSH discards anything typed before the prompt.
        tcsetattr(terminalFd, TCSAFLUSH, &hidden);
    }
    WriteText(terminalFd, prompt);
    auto line = ReadLine(terminalFd);
    if (isTerminal)
        tcsetattr(terminalFd, TCSAFLUSH, &original);
    return line;
}

std::optional<std::string> ReadSecretFromTerminal(const std::string& prompt)
{
    const int fd = open("/dev/tty", O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (fd < 0)
        return std::nullopt;
    auto line = ReadSecretFrom(fd, prompt);
    close(fd);
    return line;
}

bool StandardInputIsTerminal()
{
    return isatty(STDIN_FILENO) == 1;
}
