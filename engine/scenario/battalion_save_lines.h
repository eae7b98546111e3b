// How a saved game gets each battalion's lines of "Battalions.txt": the battalion code installs its
// writer; until then the member holds only its two header lines.
#pragma once

#include <iosfwd>

class GBattalion;

using BattalionScriptWriter = void (*)(GBattalion& battalion, std::ostream& out);
BattalionScriptWriter InstalledBattalionScriptWriter();
void SetBattalionScriptWriter(BattalionScriptWriter writer);
