// Filing the modeled twins the main camera sees into the frame's main and below-water batch sets.
#pragma once

class GFXORMFrame;
class GFXScene;

// Every linked modeled twin that is not detached, has an opacity that is not 0 or below and passes its
// main-view test (sections first, by their boxes): into the main set when it reaches above its water, the
// below-water set when it reaches below.
void GFXFileMainViewTwins(GFXScene& scene, GFXORMFrame& frame);
