#pragma once
// Sending one window message to the window of a title, as SendMessage to a window found by its
// title does elsewhere, except that nothing waits for the receiver to handle it.

#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

// A receiver that takes no bytes for this long is given up.
constexpr int kWindowMessageSendTimeoutMs = 1000;

// True once the whole frame was handed to a window of our user listening under targetTitle.
// False when no such window listens, when a title is not a window title (window_message_frame.h),
// when the payload is too large, or when the receiver did not take it in time.
bool SendWindowMessage(std::u16string_view targetTitle, uint32_t code, std::span<const uint8_t> payload,
                       std::u16string_view senderTitle);

struct WindowMessage {
    uint32_t code = 0;
    std::vector<uint8_t> payload;
};

// Many messages over one connection, in order: the receiver takes them as it reads, so a burst
// never needs more of its connections than one. True when all were handed over; the receiver
// must take bytes at least every kWindowMessageSendTimeoutMs.
bool SendWindowMessages(std::u16string_view targetTitle, const std::vector<WindowMessage>& messages,
                        std::u16string_view senderTitle);
