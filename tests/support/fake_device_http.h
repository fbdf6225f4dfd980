#pragma once
// A device HTTP front for tests of features and jobs: every request is noted, and every one
// gets the same scripted reply (a text whose status line gives the status) or failure.

#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "comm/device_http.h"
#include "comm/reply_text.h"

class FakeDeviceHttp final : public DeviceHttp {
public:
    struct Noted {
        std::string method;  // GET, POST, UPLOAD or RAW
        DeviceRequest request;
        std::string body;  // the POST body, the upload's file path or the raw request text
    };

    DeviceReply Get(const DeviceRequest& request, std::stop_token) override { return Answer("GET", request, ""); }
    DeviceReply Post(const DeviceRequest& request, const std::string&, const std::string&, const std::string&,
                     std::string_view body, std::stop_token) override
    {
        return Answer("POST", request, std::string(body));
    }
    DeviceReply Upload(const DeviceRequest& request, const std::string& filePathUtf8, const std::string&,
                       const UploadProgress& progress, std::stop_token) override
    {
        if (progress)
            progress(uploadSize, uploadSize);
        return Answer("UPLOAD", request, filePathUtf8);
    }
    DeviceReply Raw(const std::string& host, uint16_t port, std::string_view requestBytes) override
    {
        DeviceRequest request;
        request.host = host;
        request.port = port;
        return Answer("RAW", request, std::string(requestBytes));
    }

    std::optional<MacAddress> AddressHolder(const std::string& host, uint16_t, std::stop_token) override
    {
        std::lock_guard<std::mutex> guard(m_lock);
        const auto holder = holders.find(host);
        return holder == holders.end() ? std::nullopt : std::optional<MacAddress>(holder->second);
    }

    std::vector<Noted> Requests()
    {
        std::lock_guard<std::mutex> guard(m_lock);
        return m_requests;
    }

    // The reply every request gets; a failure other than kOk comes without text.
    std::string replyText;
    Outcome failure;
    uint64_t uploadSize = 1000;
    // The MAC the neighbour table gives for a host once connected; none: not on our subnets.
    std::map<std::string, MacAddress> holders;

private:
    DeviceReply Answer(const char* method, const DeviceRequest& request, std::string body)
    {
        std::lock_guard<std::mutex> guard(m_lock);
        m_requests.push_back({method, request, std::move(body)});
        DeviceReply reply;
        reply.outcome = failure;
        if (failure.ok()) {
            reply.text = replyText.substr(0, request.replyLimit);
            reply.received = replyText.size();
            reply.status = StatusFromReplyText(reply.text);
        }
        return reply;
    }

    std::mutex m_lock;
    std::vector<Noted> m_requests;
};
