// tavrin-devsim: one process that plays many cameras and recorders on the lab LAN, and a
// probe that asks them from the scanner's side. Both run only inside tools/lab namespaces.
#include <CLI/CLI.hpp>

#include <csignal>
#include <iostream>
#include <random>

#include "comm/byte_input.h"
#include "discovery/sq610/sq610_tag.h"
#include "docs/program_manuals.h"
#include "sim/core/device_generator.h"
#include "sim/core/event_loop.h"
#include "sim/core/leave_control.h"
#include "sim/core/namespace_guard.h"
#include "sim/core/receive_log.h"
#include "sim/core/sim_config.h"
#include "sim/core/sim_text.h"
#include "sim/http/http_personality.h"
#include "sim/onvif/onvif_discovery_config.h"
#include "sim/onvif/onvif_discovery_personality.h"
#include "sim/recorder/recorder_personality.h"
#include "sim/udp/probe_client.h"
#include "sim/udp/udp_personality.h"

namespace {

// Exit statuses besides 0: a failure while running, bad options or input, and a refusal by the
// namespace check; probe may also return whatever status RunProbe gives.
constexpr int kRuntimeFailure = 1;
constexpr int kBadUsage = 2;
constexpr int kOutsideLab = 3;

// Set from signal handlers and read by the event loop (g_stop) and by LeaveControl (g_leave);
// sig_atomic_t makes each store a single write that a handler may do.
volatile std::sig_atomic_t g_stop = 0;
volatile std::sig_atomic_t g_leave = 0;

void OnStopSignal(int)
{
    g_stop = 1;
}

void OnLeaveSignal(int)
{
    g_leave = 1;
}

// SIGINT and SIGTERM end the event loop and SIGUSR1 sets g_leave; the handlers only set flags, so
// all real work stays in the loop.
void InstallStopHandlers()
{
    struct sigaction action {};
    action.sa_handler = OnStopSignal;
    sigemptyset(&action.sa_mask);
    // No SA_RESTART: poll() must return so that the loop sees the flag.
    sigaction(SIGINT, &action, nullptr);
    sigaction(SIGTERM, &action, nullptr);
    action.sa_handler = OnLeaveSignal;
    sigaction(SIGUSR1, &action, nullptr);
}

// Passes when the override is given or CurrentLabNamespace finds a named lab namespace; otherwise
// it prints how to run the program and fails, which callers turn into exit status 3.
bool CheckNamespace(bool allowAny)
{
    if (allowAny || !CurrentLabNamespace().empty())
        return true;
    std::cerr << "tavrin-devsim: refusing to send discovery traffic outside a tools/lab network namespace ("
              << kLabNamespacePrefix << "*); run it with tools/lab exec, or pass --allow-any-namespace\n";
    return false;
}

// Text options are checked here, so that CLI11 reports them like its own.
CLI::Validator TextCheck(const char* what, bool (*valid)(const std::string&))
{
    // A CLI11 validator signals success with an empty string; a rejected value yields "not " plus
    // the description, e.g. "not an IPv4 address".
    return CLI::Validator(
        [what, valid](std::string& text) { return valid(text) ? std::string() : std::string("not ") + what; }, what);
}

// Predicates for TextCheck: each accepts a text exactly when its parser returns a value, which is
// what the conversions after parsing rely on when they dereference the same parsers' results.
bool IsIpv4(const std::string& t)
{
    return Ipv4FromDotted(t).has_value();
}
bool IsMac(const std::string& t)
{
    return MacFromText(t).has_value();
}
bool IsRoute(const std::string& t)
{
    return ReplyRouteFromText(t).has_value();
}
bool IsMalformation(const std::string& t)
{
    return MalformationFromText(t).has_value();
}

// Raw command-line values; an empty optional means the option was not given, so the config file or
// a built-in default supplies the value later.
struct ServeArgs {
    std::string configPath;
    std::optional<uint32_t> generate;
    std::optional<std::string> generateBase, generateMask, generateGateway, generateMacBase, generateName;
    std::string bind = "0.0.0.0";
    uint16_t port = kDevicePort;
    std::optional<std::string> multicastInterface;
    std::string recordPath;
    std::optional<double> duration;
    std::optional<std::string> replyTo, malformed;
    std::optional<uint32_t> delayMs, delayJitterMs, dropEvery, recordsPerDatagram, paceMicros;
    std::optional<uint32_t> skipRequests, junkDatagrams, junkRecords;
    bool junkDistinctMacs = false;
    std::optional<double> dropProbability;
    std::optional<uint32_t> randomStart;
    std::optional<uint32_t> onvifDelayMaxMs;
    double onvifLossProbability = 0.0;
    bool allowAnyNamespace = false;
};

// Registers the serve options; ranges and text forms are checked by CLI11 while parsing, so a bad
// value fails the parse and main returns status 2.
void AddServeOptions(CLI::App& serve, ServeArgs& a)
{
    serve.add_option("--config", a.configPath, "devices and scenario as JSON (sim/README.md)")
        ->check(CLI::ExistingFile);
    serve.add_option("--generate", a.generate, "add N generated devices")
        ->check(CLI::Range(0u, static_cast<unsigned>(kMaxDevices)));
    serve.add_option("--generate-base", a.generateBase, "first generated address (10.77.1.1)")
        ->check(TextCheck("an IPv4 address", IsIpv4));
    serve.add_option("--generate-mask", a.generateMask, "subnet mask of generated devices (255.255.0.0)")
        ->check(TextCheck("an IPv4 address", IsIpv4));
    serve.add_option("--generate-gateway", a.generateGateway, "gateway of generated devices (10.77.0.254)")
        ->check(TextCheck("an IPv4 address", IsIpv4));
    serve.add_option("--generate-mac-base", a.generateMacBase, "first generated MAC (02:77:00:00:00:01)")
        ->check(TextCheck("a MAC address", IsMac));
    serve.add_option("--generate-name", a.generateName, "name pattern; {n} is the number from 1 (Cam-{n})");
    serve.add_option("--bind", a.bind, "local address to listen on")->check(TextCheck("an IPv4 address", IsIpv4));
    serve.add_option("--port", a.port, "UDP port of the devices");
    serve.add_option("--multicast-interface", a.multicastInterface, "local address multicast replies leave from")
        ->check(TextCheck("an IPv4 address", IsIpv4));
    serve.add_option("--record", a.recordPath, "append one JSON line per received datagram to FILE");
    serve.add_option("--duration", a.duration, "stop after this many seconds")->check(CLI::Range(0.0, 86400.0));
    serve.add_option("--reply-to", a.replyTo, "multicast, broadcast, directed or unicast")
        ->check(TextCheck("a reply route", IsRoute));
    serve.add_option("--delay-ms", a.delayMs, "delay of every reply");
    serve.add_option("--delay-jitter-ms", a.delayJitterMs, "random extra delay of up to this much");
    serve.add_option("--drop-probability", a.dropProbability, "drop each reply with this probability")
        ->check(CLI::Range(0.0, 1.0));
    serve.add_option("--drop-every", a.dropEvery, "drop every Nth reply of each device");
    serve.add_option("--malformed", a.malformed, "none, garbage or truncated")
        ->check(TextCheck("a malformation", IsMalformation));
    serve.add_option("--records-per-datagram", a.recordsPerDatagram, "pack up to K records into one datagram")
        ->check(CLI::Range(1u, kMaxRecordsPerDatagram));
    serve.add_option("--pace-us", a.paceMicros, "gap between reply datagrams in microseconds");
    serve.add_option("--skip-requests", a.skipRequests, "every device leaves its first N requests unanswered");
    serve.add_option("--junk-datagrams", a.junkDatagrams, "after each request's replies, N junk datagrams")
        ->check(CLI::Range(0u, kMaxJunkDatagrams));
    serve.add_option("--junk-records", a.junkRecords, "records in each packed junk datagram (300)")
        ->check(CLI::Range(0u, kMaxJunkRecords));
    serve.add_flag("--junk-distinct-macs", a.junkDistinctMacs,
                   "the packed junk records forge a device each, with MACs of their own");
    serve.add_option("--random-start", a.randomStart, "start value of the random delays and drops (repeatable runs)");
    serve
        .add_option("--onvif-delay-max-ms", a.onvifDelayMaxMs,
                    "ONVIF answers wait a random time of up to this much (500) unless a device sets its own")
        ->check(CLI::Range(0u, kMaxOnvifDelayMs));
    serve
        .add_option("--onvif-loss-probability", a.onvifLossProbability,
                    "each ONVIF answer is lost with this probability unless a device sets its own")
        ->check(CLI::Range(0.0, 1.0));
    serve.add_flag("--allow-any-namespace", a.allowAnyNamespace, "run outside tools/lab namespaces too");
}

// Converts an option's text only when it was given; dereferencing the result relies on TextCheck
// having accepted the same text.
template <typename T, typename Convert>
void Override(std::optional<T>& target, const std::optional<std::string>& text, Convert convert)
{
    if (text)
        target = *convert(*text);
}

// The command line beats the config's generate block, which beats GenerateOptions' defaults; e.g.
// --generate 5 with a config count of 20 generates 5, and without --generate the 20 stays.
GenerateOptions GenerateFrom(const ServeArgs& a, const SimConfig& config)
{
    GenerateOptions g = config.generate.value_or(GenerateOptions{});
    g.count = a.generate.value_or(g.count);
    if (a.generateBase)
        g.ipv4Base = *Ipv4FromDotted(*a.generateBase);
    if (a.generateMask)
        g.subnetMask = *Ipv4FromDotted(*a.generateMask);
    if (a.generateGateway)
        g.gateway = *Ipv4FromDotted(*a.generateGateway);
    if (a.generateMacBase)
        g.macBase = *MacFromText(*a.generateMacBase);
    g.namePattern = a.generateName.value_or(g.namePattern);
    return g;
}

UdpSettings UdpSettingsFrom(const ServeArgs& a, const SimConfig& config)
{
    // Command-line values go into an override first, FillFrom then brings in the config file's
    // scenario, and ApplyTo writes the result into the settings.
    ScenarioOverride cli;
    Override(cli.route, a.replyTo, ReplyRouteFromText);
    Override(cli.malformed, a.malformed, MalformationFromText);
    cli.delayMs = a.delayMs;
    cli.delayJitterMs = a.delayJitterMs;
    cli.dropEvery = a.dropEvery;
    cli.skipRequests = a.skipRequests;
    cli.dropProbability = a.dropProbability;
    cli.FillFrom(config.scenario);
    UdpSettings s;
    cli.ApplyTo(s.scenario);
    s.bindAddress = *Ipv4FromDotted(a.bind);
    s.port = a.port;
    if (a.multicastInterface)
        s.multicastInterface = Ipv4FromDotted(*a.multicastInterface);
    // Each packing value comes from the command line, else the config, else a default of 1 record
    // per datagram, no pacing, no junk datagrams and kDefaultJunkRecords per junk datagram.
    s.packing.recordsPerDatagram = a.recordsPerDatagram.value_or(config.packing.recordsPerDatagram.value_or(1));
    s.packing.paceMicros = a.paceMicros.value_or(config.packing.paceMicros.value_or(0));
    s.packing.junkDatagrams = a.junkDatagrams.value_or(config.packing.junkDatagrams.value_or(0));
    s.packing.junkRecords = a.junkRecords.value_or(config.packing.junkRecords.value_or(kDefaultJunkRecords));
    // Either the flag or the config turning it on enables distinct MACs; the command line cannot
    // switch off a config that sets it.
    s.packing.junkDistinctMacs = a.junkDistinctMacs || config.packing.junkDistinctMacs.value_or(false);
    // Without --random-start the start value comes from std::random_device, so delays and drops
    // differ per run; Serve hands the same value to the ONVIF personality.
    s.randomStart = a.randomStart.value_or(std::random_device{}());
    return s;
}

// Devices from the config file come first and generated ones are appended after them, e.g. 10
// listed plus --generate 5 gives 15; the total is checked against kMaxDevices once both are in.
// Without --config the default SimConfig is used, so only generation adds devices.
std::optional<std::vector<DeviceProfile>> LoadDevices(const ServeArgs& a, SimConfig& config)
{
    if (!a.configPath.empty()) {
        std::string error;
        auto loaded = LoadSimConfig(a.configPath, error);
        if (!loaded) {
            std::cerr << "tavrin-devsim: " << a.configPath << ": " << error << '\n';
            return std::nullopt;
        }
        // The loaded config replaces the caller's one, since UdpSettingsFrom later reads its
        // scenario and packing.
        config = std::move(*loaded);
    }
    std::vector<DeviceProfile> devices = config.devices;
    const auto generated = GenerateDevices(GenerateFrom(a, config));
    devices.insert(devices.end(), generated.begin(), generated.end());
    if (devices.size() > kMaxDevices) {
        std::cerr << "tavrin-devsim: more than " << kMaxDevices << " devices\n";
        return std::nullopt;
    }
    return devices;
}

// Builds the personalities in order, opens their sockets, runs the shared event loop until a stop
// signal or the duration ends, then prints counters to stderr. Any open failure returns status 1
// before the loop starts.
int Serve(const ServeArgs& a)
{
    // A TLS peer that leaves mid-answer must cost a failed write, not the process.
    std::signal(SIGPIPE, SIG_IGN);
    SimConfig config;
    // Config and device errors are reported before the namespace check, so bad usage gives status
    // 2 even outside the lab.
    auto devices = LoadDevices(a, config);
    if (!devices)
        return kBadUsage;
    if (!CheckNamespace(a.allowAnyNamespace))
        return kOutsideLab;
    ReceiveLog log;
    // Without --record the log stays closed and ReceiveLog::Write does nothing, so personalities
    // may log in every case.
    if (!a.recordPath.empty() && !log.Open(a.recordPath)) {
        std::cerr << "tavrin-devsim: cannot open " << a.recordPath << '\n';
        return kRuntimeFailure;
    }
    const UdpSettings udpSettings = UdpSettingsFrom(a, config);
    UdpPersonality udp(*devices, udpSettings, log);
    // ONVIF shares the UDP bind address and random start, so one --random-start makes both
    // repeatable.
    OnvifSettings onvifSettings{udpSettings.bindAddress, a.onvifDelayMaxMs.value_or(kDefaultOnvifDelayMaxMs),
                                a.onvifLossProbability, udpSettings.randomStart};
    OnvifDiscoveryPersonality onvif(*devices, onvifSettings, log);
    // The loop holds raw pointers; every personality is a local of Serve and lives until
    // RunEventLoop has returned.
    std::vector<Personality*> personalities{&udp};
    std::string error;
    if (!udp.Open(error)) {
        std::cerr << "tavrin-devsim: " << error << '\n';
        return kRuntimeFailure;
    }
    // Port 3702 is opened only when a device plays ONVIF, so that SQ610-only runs stay as they were.
    const bool onvifOpen = AnyOnvifDevice(*devices);
    if (onvifOpen) {
        if (!onvif.Open(error)) {
            std::cerr << "tavrin-devsim: onvif: " << error << '\n';
            return kRuntimeFailure;
        }
        personalities.push_back(&onvif);
    }
    // The recorder ports are opened only when a device plays the recorder family.
    RecorderPersonality recorder(*devices, udpSettings.bindAddress, log);
    const bool recorderOpen = AnyRecorderDevice(*devices);
    if (recorderOpen) {
        if (!recorder.Open(error)) {
            std::cerr << "tavrin-devsim: recorder: " << error << '\n';
            return kRuntimeFailure;
        }
        personalities.push_back(&recorder);
    }
    // cpp-httplib serves from threads of its own, started here and stopped after the loop.
    HttpPersonality http(*devices, log);
    if (!http.Start(error)) {
        std::cerr << "tavrin-devsim: http: " << error << '\n';
        return kRuntimeFailure;
    }
    // LeaveControl is handed the flag g_leave, the HTTP personality and the log, and joins the
    // loop last.
    LeaveControl leave(*devices, http, log, g_leave);
    personalities.push_back(&leave);
    // Handlers go in only once every socket is open, so a signal during setup keeps its default
    // action of ending the process.
    InstallStopHandlers();
    // Flushed at once so that a script reading stdout knows the sockets are open.
    std::cout << "ready" << std::endl;
    // With --duration the loop also ends at now plus that many seconds, converted from a double to
    // the clock's own tick, e.g. --duration 0.25 stops after 250 ms.
    std::optional<SimClock::time_point> end;
    if (a.duration)
        end = SimClock::now() +
              std::chrono::duration_cast<SimClock::duration>(std::chrono::duration<double>(*a.duration));
    RunEventLoop(personalities, g_stop, end);
    // HTTP threads are stopped before the counters are read and printed.
    http.Stop();
    const UdpCounters& c = udp.Counters();
    std::cerr << "tavrin-devsim: " << devices->size() << " devices; received " << c.received << " (" << c.requests
              << " requests, " << c.sets << " set commands); sent " << c.datagramsSent << " datagrams with "
              << c.recordsSent << " records; " << c.sendErrors << " send errors, " << c.queueOverflows
              << " replies over the queue limit";
    // The junk count is appended only when nonzero.
    if (c.junkSent != 0)
        std::cerr << "; " << c.junkSent << " junk datagrams";
    std::cerr << '\n';
    // ONVIF and recorder counters are printed only for personalities that were opened, HTTP
    // counters only while it reports serving.
    if (onvifOpen) {
        const OnvifCounters& o = onvif.Counters();
        std::cerr << "tavrin-devsim: onvif received " << o.received << " (" << o.probes << " probes); sent "
                  << o.answersSent << " answers; " << o.sendErrors << " send errors, " << o.queueOverflows
                  << " answers over the queue limit, " << o.answersLost << " answers lost\n";
    }
    if (recorderOpen) {
        const RecorderCounters& r = recorder.Counters();
        std::cerr << "tavrin-devsim: recorder " << r.connections << " connections, " << r.refused << " refused; "
                  << r.searches << " searches, " << r.answersSent << " answers sent, " << r.sendErrors
                  << " send errors\n";
    }
    if (http.Serving()) {
        const HttpCounters h = http.Counters();
        std::cerr << "tavrin-devsim: http received " << h.requests << " requests (" << h.onvifRequests << " ONVIF, "
                  << h.clockSets << " clock settings); " << h.refused << " refused\n";
    }
    return 0;
}

// Probe options; --to is required, the rest keep the defaults of this struct and ProbeOptions.
struct ProbeArgs {
    std::string to;
    std::string from = "0.0.0.0";
    std::string payloadPath;
    bool allowAnyNamespace = false;
    ProbeOptions options;
};

void AddProbeOptions(CLI::App& probe, ProbeArgs& a)
{
    probe.add_option("--to", a.to, "address to send to (a broadcast, or a device)")
        ->required()
        ->check(TextCheck("an IPv4 address", IsIpv4));
    probe.add_option("--port", a.options.port, "device port");
    probe.add_option("--from", a.from, "local address to send from")->check(TextCheck("an IPv4 address", IsIpv4));
    probe.add_option("--from-port", a.options.fromPort, "local port to send from");
    probe.add_option("--listen-port", a.options.listenPort, "port replies come to");
    probe.add_option("--listen-seconds", a.options.listenSeconds, "how long to listen")
        ->check(CLI::Range(0.0, kMaxListenSeconds));
    probe.add_option(
        "--payload-hex", a.payloadPath,
        "send this datagram (hex text, e.g. from tavrin-cli set-command; - for standard input) instead of the request");
    probe.add_flag("--summary-only", a.options.summaryOnly, "print only the closing summary line");
    probe.add_flag("--allow-any-namespace", a.allowAnyNamespace, "run outside tools/lab namespaces too");
}

// Fills the numeric addresses from the checked texts, optionally replaces the request with a hex
// datagram, checks the namespace and hands control to RunProbe, whose status becomes the exit
// status.
int Probe(ProbeArgs& a)
{
    a.options.to = *Ipv4FromDotted(a.to);
    a.options.from = *Ipv4FromDotted(a.from);
    if (!a.payloadPath.empty()) {
        std::string error;
        // The text is limited to three times the largest datagram, and the decoded bytes must
        // number from 1 to kMaxDatagramSize.
        const auto text = ReadInput(a.payloadPath, std::cin, kMaxDatagramSize * 3, error);
        const auto bytes = text ? HexToBytes(*text) : std::nullopt;
        if (!bytes || bytes->empty() || bytes->size() > kMaxDatagramSize) {
            // A read failure reports its own error; text that reads but does not decode to a
            // fitting datagram gets the generic message.
            std::cerr << "tavrin-devsim: " << a.payloadPath << ": " << (error.empty() ? "not a datagram in hex" : error)
                      << '\n';
            return kBadUsage;
        }
        a.options.payload = *bytes;
    }
    // The payload is checked before the namespace, so a bad payload fails with status 2 anywhere.
    if (!CheckNamespace(a.allowAnyNamespace))
        return kOutsideLab;
    InstallStopHandlers();
    std::string error;
    const int status = RunProbe(a.options, std::cout, g_stop, error);
    if (status != 0)
        std::cerr << "tavrin-devsim probe: " << error << '\n';
    return status;
}

}  // namespace

// Exactly one subcommand is required; each fills its own argument struct during parsing and the
// chosen one then runs.
int main(int argc, char** argv)
{
    CLI::App app{"Tavrin device simulator: plays many cameras and recorders inside a tools/lab network namespace."};
    app.require_subcommand(1);
    AddProgramInformation(app, "tavrin-devsim", SimulatorManualText());
    ServeArgs serveArgs;
    ProbeArgs probeArgs;
    CLI::App* serve = app.add_subcommand("serve", "play the devices until stopped");
    AddServeOptions(*serve, serveArgs);
    CLI::App* probe = app.add_subcommand("probe", "send one request (or a given datagram) and print the replies");
    AddProbeOptions(*probe, probeArgs);
    try {
        app.parse(argc, argv);
    } catch (const CLI::ParseError& e) {
        // app.exit prints help or the parse error; a zero code, as for --help, exits 0 and every
        // other parse failure becomes status 2.
        const int code = app.exit(e);
        return code == 0 ? 0 : kBadUsage;
    }
    // Since one subcommand is required, probe is the one parsed when serve is not.
    if (serve->parsed())
        return Serve(serveArgs);
    return Probe(probeArgs);
}
