/*
 * Wraps a step so that an IPv4 device must first pass CheckAddressHolder at its listed address; a
 * failed check ends its step with that outcome.
 */
#include "batch/address_holder.h"

#include "discovery/store/device_row_text.h"

BatchStepWork GuardAddressHolder(DeviceHttp& http, BatchStepWork step)
{
    // http is captured by reference, so it must outlive the returned step.
    return [&http, step = std::move(step)](const DeviceRecord& device, BatchDeviceContext& context) {
        if (device.ipVersion == kIpVersion4) {
            Outcome holder = CheckAddressHolder(http, AddressText(device), device.httpPort, device.mac, context.stop());
            if (!holder.ok())
                return DeviceStep::Done(std::move(holder));
        }
        return step(device, context);
    };
}
