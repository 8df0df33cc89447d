#pragma once

#include "support/meter_simulator.h"

#include <string>

// The simulator playing meter "11111111" on TCP and meter "22222222" on a
// pseudo-terminal that COM3 maps to.
struct TcpAndSerialMeters
{
    TcpAndSerialMeters();
    // Starts both and maps COM3 to the serial one; the reason when one could not start.
    std::string start();

    MeterSimulator tcp;
    MeterSimulator serial;
};
