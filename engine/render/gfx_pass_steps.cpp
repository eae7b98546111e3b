// The steps of other render modules, drawing nothing until those modules fill them.
#include "render/gfx_pass_steps.h"

#include "render/gfx_orm_gather.h"

void GFXCullAndGather(GFXScene& scene, GFXTerrainFrame&, GFXORMFrame& ormFrame, float) {
    GFXFileMainViewTwins(scene, ormFrame);
}
