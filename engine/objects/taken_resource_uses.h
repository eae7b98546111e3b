// The uses one object took of its template's resources, kept so that exactly those go back when it
// goes.
#pragma once

#include <vector>

class GAnimation;
class GMesh;
class GTexture;

struct GTakenResourceUses {
    std::vector<GMesh*> meshes;
    std::vector<GTexture*> textures;
    std::vector<GAnimation*> animations;
};
