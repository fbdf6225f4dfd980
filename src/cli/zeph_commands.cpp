/*
 * Runs the two ZEPH batch subcommands. Each reads the devices and credentials through
 * ReadBatchInput, builds one step, and hands the devices and the step to RunBatchCommand. zeph-ip
 * first asks ZephNetworkPlanner for the whole address plan, so a refusal ends the run before any
 * device is contacted. AddZephCommands registers both subcommands and their options.
 */
#include "cli/zeph_commands.h"

#include <CLI/CLI.hpp>
#include <iostream>

#include "batch/zeph_jobs.h"
#include "batch/zeph_network_plan.h"

int RunZephDefaultCommand(const BatchCommandOptions& options, std::istream& in, std::ostream& out, std::ostream& err,
                          DeviceHttp& http, Clock& clock)
{
    const auto input = ReadBatchInput("zeph-default", options, in, err);
    if (!input)
        return kBatchBadInput;
    BatchCommandRun job;
    job.job = "zeph-default";
    job.step = ZephDefaultStep(http, input->credentials);
    return RunBatchCommand(input->devices, std::move(job), clock, out, err);
}

int RunZephIpCommand(const ZephIpOptions& options, std::istream& in, std::ostream& out, std::ostream& err,
                     DeviceHttp& http, Clock& clock)
{
    const auto input = ReadBatchInput("zeph-ip", options.batch, in, err);
    if (!input)
        return kBatchBadInput;
    // The device count goes into the plan, so the planner sees how many consecutive addresses are
    // needed.
    ZephNetworkPlanner planner;
    auto plan = planner.Plan(http, input->credentials,
                             {options.startAddress, options.mask, options.gateway, options.dns}, input->devices.size());
    // The out-of-range refusal is tested first because it exits 1 with its fixed text; every other
    // refusal prints the planner's own message and counts as bad input.
    if (plan.refusal && plan.refusal->kind == RefusalKind::kOutOfRange) {
        err << "Beyond the limits...\n";
        return 1;
    }
    if (plan.refusal) {
        err << "tavrin-cli zeph-ip: " << plan.refusal->message << '\n';
        return kBatchBadInput;
    }
    BatchCommandRun job;
    job.job = "zeph-ip";
    // The work step is taken only after both refusal checks, so it is present whenever this line
    // is reached.
    job.step = std::move(*plan.work);
    return RunBatchCommand(input->devices, std::move(job), clock, out, err);
}

void AddZephCommands(CLI::App& app, int& exitCode)
{
    // The options live in shared_ptrs that the callbacks capture, so they outlive this function.
    // CLI11 fills them while parsing and runs a callback only for the subcommand that was given,
    // here with the process's standard streams, system HTTP and system clock.
    auto defaults = std::make_shared<BatchCommandOptions>();
    CLI::App* reset = app.add_subcommand(
        "zeph-default", "Reset ZEPH recorders (JSON lines of 'scan --json') to their defaults: ClearLog, then "
                        "ImportConfig Default; one JSON result line per recorder.");
    AddBatchCommandOptions(reset, *defaults);
    reset->callback([defaults, &exitCode] {
        exitCode = RunZephDefaultCommand(*defaults, std::cin, std::cout, std::cerr, SystemDeviceHttp(), SystemClock());
    });

    auto ip = std::make_shared<ZephIpOptions>();
    CLI::App* network = app.add_subcommand(
        "zeph-ip", "Give ZEPH recorders (JSON lines of 'scan --json') consecutive static addresses from --ip, in "
                   "list order, with a common mask, gateway and DNS server.");
    AddBatchCommandOptions(network, ip->batch);
    network->add_option("--ip", ip->startAddress, "The first recorder's new address")->required();
    network->add_option("--mask", ip->mask, "Subnet mask")->required();
    network->add_option("--gateway", ip->gateway, "Gateway")->required();
    network->add_option("--dns", ip->dns, "DNS server (8.8.8.8)");
    network->callback([ip, &exitCode] {
        exitCode = RunZephIpCommand(*ip, std::cin, std::cout, std::cerr, SystemDeviceHttp(), SystemClock());
    });
}
