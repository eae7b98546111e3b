// The engine set-up of benchmark programs: the engine's globals and, where asked, the raster layer
// on the headless device with its call recorder off, taken down in reverse order at the end.
#pragma once

enum class BenchRaster {
    none,
    device,
    // The device and the raster modules (fonts and the other drawing helpers).
    deviceAndModules,
};

class BenchEngine {
public:
    explicit BenchEngine(BenchRaster raster = BenchRaster::none);
    ~BenchEngine();
    BenchEngine(const BenchEngine&) = delete;
    BenchEngine& operator=(const BenchEngine&) = delete;

private:
    BenchRaster raster_;
};
