// A whole mod ported: its levels found, each one checked and converted in
// its own process, their results printed in the levels' order.
#pragma once
#include "zarnport/options.h"

namespace zarn2vokk {

// The exit status: 0 every level converted without a finding, 1 every level
// converted, some with findings, 2 a level not converted or a failure.
// Failures are printed on standard error after "zarnport: ".
int portMod(const PortOptions &options);

}  // namespace zarn2vokk
