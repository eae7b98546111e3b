// The mesh and animation sources of script-named resources, installed over the raster back end's
// managers while it is up.
#pragma once

class CAnimationManager;
class CMeshManager;

// From here scripts that name a mesh or animation file get it from the raster's managers; names that
// would leave the resource tree give no resource and a log line.
void InstallScriptResourceSources(CMeshManager& meshes, CAnimationManager& animations);
// Before the managers delete their resources: later names give no resource, and uses given back
// after this are not counted.
void RemoveScriptResourceSources();
