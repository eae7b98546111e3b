// libQuellmar.so's load and unload: the engine globals live exactly as long as the library.
#include "core/engine_globals.h"

namespace {
struct LibraryLifetime {
    LibraryLifetime() { LoadEngineGlobals(); }
    ~LibraryLifetime() { UnloadEngineGlobals(); }
};
// The only static object of the library; everything else is built by LoadEngineGlobals in order.
LibraryLifetime lifetime;
} // namespace
