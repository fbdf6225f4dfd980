#pragma once
// Every batch job that changes devices by their listed address runs its steps behind this
// guard (comm/address_holder.h says why).

#include "batch/batch_run.h"
#include "comm/address_holder.h"

// The step, run only when the device's own MAC (or nothing) answers at its address; otherwise
// the device fails and is sent nothing.
BatchStepWork GuardAddressHolder(DeviceHttp& http, BatchStepWork step);
