/*
 * Checks the ZEPH network input and plans the run's addresses. ZephNetworkInputProblem validates
 * all four texts before anything else; Plan then walks numbers up from the start address, skipping
 * those already in the shared Given list, and builds a step whose callback notes each address in
 * that list as its document is made. Given is shared by the planner and every step it produced, so
 * later plans see the addresses of earlier runs.
 */
#include "batch/zeph_network_plan.h"

#include <algorithm>
#include <mutex>

#include "batch/zeph_jobs.h"
#include "comm/ip_addr.h"

namespace {

constexpr int kShortestPrefix = 1;
constexpr int kLongestPrefix = 30;  // a longer mask leaves no room for a gateway and a host

uint32_t Number(const std::array<uint8_t, 4>& address)
{
    return static_cast<uint32_t>(address[0]) << 24 | static_cast<uint32_t>(address[1]) << 16 |
           static_cast<uint32_t>(address[2]) << 8 | address[3];
}

// The prefix length of a mask of leading ones; none for any other mask.
std::optional<int> PrefixLength(uint32_t mask)
{
    const uint32_t hostBits = ~mask;
    if ((hostBits & (hostBits + 1)) != 0)
        return std::nullopt;
    int length = 0;
    for (uint32_t bit = 0x80000000u; bit != 0 && (mask & bit) != 0; bit >>= 1)
        ++length;
    return length;
}

}  // namespace

std::optional<std::string> ZephNetworkInputProblem(const ZephNetworkInput& input)
{
    const std::pair<const std::string&, const char*> fields[] = {
        {input.startAddress, "start address"},
        {input.mask, "subnet mask"},
        {input.gateway, "gateway"},
        {input.dns, "DNS server"},
    };
    for (const auto& [text, what] : fields) {
        if (!ParseIpv4(text))
            return std::string("the ") + what + " is not an IPv4 address: " + text;
    }
    const uint32_t mask = Number(*ParseIpv4(input.mask));
    const auto prefix = PrefixLength(mask);
    if (!prefix || *prefix < kShortestPrefix || *prefix > kLongestPrefix)
        return "the subnet mask is not a mask of /" + std::to_string(kShortestPrefix) + " to /" +
               std::to_string(kLongestPrefix) + ": " + input.mask;
    if ((Number(*ParseIpv4(input.gateway)) & mask) != (Number(*ParseIpv4(input.startAddress)) & mask))
        return "the gateway " + input.gateway + " is not on the subnet of the start address " + input.startAddress;
    return std::nullopt;
}

struct ZephNetworkPlanner::Given {
    // The mutex keeps Has, Note and GivenAddresses from overlapping between a step's callback and
    // the planner.
    mutable std::mutex lock;
    std::vector<std::string> addresses;

    bool Has(const std::string& address) const
    {
        std::lock_guard<std::mutex> guard(lock);
        return std::find(addresses.begin(), addresses.end(), address) != addresses.end();
    }
    void Note(const std::string& address)
    {
        std::lock_guard<std::mutex> guard(lock);
        addresses.push_back(address);
    }
};

ZephNetworkPlanner::ZephNetworkPlanner() : m_given(std::make_shared<Given>())
{
}

JobPlan<BatchStepWork> ZephNetworkPlanner::Plan(DeviceHttp& http, const BatchCredentials& credentials,
                                                const ZephNetworkInput& input, size_t recorders)
{
    using Plan = JobPlan<BatchStepWork>;
    if (const auto problem = ZephNetworkInputProblem(input))
        return Plan::Refused(RefusalKind::kBadInput, *problem);
    // With one recorder this only checks that the start address has a usable last number.
    const auto start = PlanZephAddresses(input.startAddress, 1);
    if (!start)
        return Plan::Refused(RefusalKind::kOutOfRange);
    // The numbering's limit counts the addresses passed over as well as the run's own.
    std::vector<std::string> addresses;
    // Example: start .10, three recorders, .11 given before: .10, .12 and .13 are taken, and the
    // limit is checked with four numbers passed, 10 + 4 = 14. With zero recorders the list stays
    // empty.
    for (size_t at = 0; addresses.size() < recorders; ++at) {
        if (!PlanZephAddresses(input.startAddress, at + 1))
            return Plan::Refused(RefusalKind::kOutOfRange);
        const std::string address = start->AddressOf(at);
        if (!m_given->Has(address))
            addresses.push_back(address);
    }
    BatchStepWork step = ZephNetworkStep(http, credentials, input.mask, input.gateway, input.dns,
                                         [given = m_given, addresses](size_t index) {
                                             // Noted only when the recorder's document is made, so
                                             // planned addresses the run never reaches stay free.
                                             given->Note(addresses[index]);
                                             return addresses[index];
                                         });
    return {std::move(step), std::nullopt};
}

std::vector<std::string> ZephNetworkPlanner::GivenAddresses() const
{
    std::lock_guard<std::mutex> guard(m_given->lock);
    return m_given->addresses;
}
