// GMapRenderScenes: the map's hold on its two render scenes, which the renderer above makes and fills.
#pragma once

class GMapRenderScenes {
public:
    virtual ~GMapRenderScenes() = default;
};
