// Installs the raster modules (built-in resources, particle batch, font cache) into the life cycle.
#pragma once

// Engine set-up calls this before RasterSetUp; tests call it to run the life cycle with the modules.
void RasterInstallModules();
