// The interface request box slot.
#include "base/interface_request_box.h"

constinit EngineService<InterfaceTextLines> interface_request_box;
