// Splitting and decoding reply records on one core, in records per second: datagrams of one
// record each from 1,000 distinct devices (a LAN's ordinary replies), and datagrams packed
// with 300 records (a flood). The reference of the run is Copy: the same bytes copied record
// by record into a DeviceRecord, the least any decoder has to do; the figure to watch is each
// decode's items_per_second, against 1,000,000 records/s (twenty times what one core receives)
// and against Copy's. It sends nothing and needs no lab.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "discovery/sq610/sq610_codec.h"
#include "discovery/store/device_record.h"
#include "sim/core/device_generator.h"
#include "sim/udp/sq610_reply_encoder.h"

namespace {

constexpr uint32_t kDevices = 1000;
constexpr uint32_t kPackedRecords = 300;
constexpr uint32_t kPackedDatagrams = 30;

std::vector<std::vector<uint8_t>> SingleRecordDatagrams()
{
    GenerateOptions options;
    options.count = kDevices;
    std::vector<std::vector<uint8_t>> datagrams;
    for (const DeviceProfile& device : GenerateDevices(options))
        datagrams.push_back(EncodeReplyRecord(device));
    return datagrams;
}

// JunkDatagram's packed ones are 1, 4, 7, ...
std::vector<std::vector<uint8_t>> PackedDatagrams()
{
    std::vector<std::vector<uint8_t>> datagrams;
    for (uint32_t i = 0; i < kPackedDatagrams; ++i)
        datagrams.push_back(JunkDatagram(1 + 3 * i, kPackedRecords, 7, true));
    return datagrams;
}

void Decode(benchmark::State& state, const std::vector<std::vector<uint8_t>>& datagrams)
{
    size_t records = 0;
    DeviceRecord decoded;
    for (auto _ : state) {
        for (const std::vector<uint8_t>& datagram : datagrams) {
            SplitReplyRecords(datagram.data(), datagram.size(), [&](const uint8_t* record, size_t length) {
                benchmark::DoNotOptimize(DecodeReplyRecord(record, length, &decoded));
                ++records;
            });
        }
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(static_cast<int64_t>(records));
}

// The reference: each record's bytes (as the split finds them) copied into a record.
void Copy(benchmark::State& state, const std::vector<std::vector<uint8_t>>& datagrams)
{
    std::vector<std::pair<const uint8_t*, size_t>> spans;
    for (const std::vector<uint8_t>& datagram : datagrams) {
        SplitReplyRecords(datagram.data(), datagram.size(),
                          [&](const uint8_t* record, size_t length) { spans.emplace_back(record, length); });
    }
    size_t records = 0;
    DeviceRecord copy;
    for (auto _ : state) {
        for (const auto& [bytes, length] : spans) {
            std::memcpy(&copy, bytes, std::min(length, sizeof copy));
            benchmark::DoNotOptimize(copy);
            ++records;
        }
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(static_cast<int64_t>(records));
}

const std::vector<std::vector<uint8_t>>& Singles()
{
    static const auto datagrams = SingleRecordDatagrams();
    return datagrams;
}

const std::vector<std::vector<uint8_t>>& Packed()
{
    static const auto datagrams = PackedDatagrams();
    return datagrams;
}

void BM_CopySingle(benchmark::State& state)
{
    Copy(state, Singles());
}
void BM_DecodeSingle(benchmark::State& state)
{
    Decode(state, Singles());
}
void BM_CopyPacked(benchmark::State& state)
{
    Copy(state, Packed());
}
void BM_DecodePacked(benchmark::State& state)
{
    Decode(state, Packed());
}

BENCHMARK(BM_CopySingle);
BENCHMARK(BM_DecodeSingle);
BENCHMARK(BM_CopyPacked);
BENCHMARK(BM_DecodePacked);

}  // namespace

BENCHMARK_MAIN();
