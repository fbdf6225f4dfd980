#pragma once
// tavrin-cli's own "window" on the message channel: an endpoint under a title of its own, so
// that the maintenance tool has somewhere to send its reports and results.

#include <cstdint>
#include <string>
#include <vector>

#include "app/window_message_endpoint.h"

class CliWindow {
public:
    // "tavrin-cli <process id>", so that several runs never share a title.
    static std::u16string OwnTitle();

    explicit CliWindow(std::u16string title);

    bool Listen();
    const std::u16string& title() const { return m_title; }
    // Takes in what arrives within sliceMs.
    void Pump(int sliceMs);
    // The messages taken in so far, oldest first; they are handed out once.
    std::vector<WindowMessageFrame> Take();

private:
    std::u16string m_title;
    WindowMessageEndpoint m_endpoint;
    std::vector<WindowMessageFrame> m_frames;
};
