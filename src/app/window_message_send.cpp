/*
 * Encodes frames for a target window's socket and hands them over in one SendLocalStream call.
 * Both functions check the target title first and build every frame before the path is looked up,
 * so a bad sender title or payload means nothing is sent.
 */
#include "app/window_message_send.h"

#include "app/window_file_names.h"
#include "app/window_message_frame.h"
#include "platform/local_stream.h"

bool SendWindowMessage(std::u16string_view targetTitle, uint32_t code, std::span<const uint8_t> payload,
                       std::u16string_view senderTitle)
{
    if (!IsWindowTitle(targetTitle)) {
        return false;
    }
    const auto frame = EncodeWindowMessageFrame(code, senderTitle, payload);
    if (!frame) {
        return false;
    }
    const std::string path = WindowSocketPath(targetTitle);
    if (path.empty()) {
        return false;
    }
    return SendLocalStream(path, frame->data(), frame->size(), kWindowMessageSendTimeoutMs) == LocalSendStatus::Sent;
}

bool SendWindowMessages(std::u16string_view targetTitle, const std::vector<WindowMessage>& messages,
                        std::u16string_view senderTitle)
{
    if (!IsWindowTitle(targetTitle)) {
        return false;
    }
    std::vector<uint8_t> bytes;
    // One failed encoding refuses the whole batch: no bytes go out, not even the frames before it.
    for (const WindowMessage& message : messages) {
        const auto frame = EncodeWindowMessageFrame(message.code, senderTitle, message.payload);
        if (!frame) {
            return false;
        }
        bytes.insert(bytes.end(), frame->begin(), frame->end());
    }
    const std::string path = WindowSocketPath(targetTitle);
    if (path.empty()) {
        return false;
    }
    return SendLocalStream(path, bytes.data(), bytes.size(), kWindowMessageSendTimeoutMs) == LocalSendStatus::Sent;
}
