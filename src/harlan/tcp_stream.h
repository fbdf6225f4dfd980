#pragma once
// One TCP connection to a device's control port, carrying frames, where every step has its own
// time limit. Results are the library's HARLAN codes.

#include <atomic>
#include <cstdint>
#include <deque>
#include <span>
#include <string>

#include "harlan/control_protocol.h"

namespace harlan {

// Waits are cut into slices this long, so that a stop request is seen within one.
constexpr int kWaitSliceMs = 100;

class TcpStream {
public:
    TcpStream() = default;
    ~TcpStream();
    TcpStream(const TcpStream&) = delete;
    TcpStream& operator=(const TcpStream&) = delete;

    // address is dotted IPv4 text. HARLAN_ERR_CONNECT when refused, unreachable or not done
    // within timeoutMs.
    int Connect(const std::string& address, uint16_t port, int timeoutMs);
    // Sends one whole frame; HARLAN_ERR_TIMEOUT when the device takes no bytes for timeoutMs.
    int Send(FrameType type, uint32_t sequence, std::span<const uint8_t> payload, int timeoutMs);
    // The next frame, waiting at most timeoutMs for it; HARLAN_ERR_PROTOCOL when the device
    // closed or broke the framing.
    int Receive(Frame& frame, int timeoutMs);
    // A frame that has already arrived, without waiting; false when none has.
    bool ReceiveWaiting(Frame& frame, int& status);

    // Makes every wait of this stream end at its next slice with HARLAN_ERR_TIMEOUT.
    void RequestStop() { m_stop = true; }
    void Close();

private:
    // Reads what the socket holds now; status is set when the stream can go no further.
    bool ReadAvailable(int& status);
    int WaitFor(short events, int timeoutMs);

    int m_fd = -1;
    FrameReader m_reader;
    std::deque<Frame> m_ready;
    std::atomic<bool> m_stop{false};
};

}  // namespace harlan
