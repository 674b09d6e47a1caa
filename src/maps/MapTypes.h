#pragma once

// A map's id inside the program (1, 2, 3, ... per map model); never stored
// and never sent to the GCU, which knows a map by its tuner id.
typedef int map_id;

// The point of a map that the GCU used last, and the nearest cell to it.
struct LiveTuningData
{
    int x = 0;      // raw X axis value
    int y = 0;      // raw Y axis value
    int value = 0;  // cell value there
    int xIdx = 0;   // nearest X index
    int yIdx = 0;   // nearest Y index
};
