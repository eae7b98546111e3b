// The fog view's slot, and the view of nobody that stands in when it is empty.
#include "map/g_fog_view.h"

constinit EngineService<GFogView> fog_view;

GFogView& FogView() {
    static GFogView nobody;
    GFogView* view = fog_view.get();
    return view ? *view : nobody;
}
