// GAIMap: the script members of a stored map: its settings (MapProperties) and the objects of one
// object cell (MapObject), written as the lines the loader runs.
#include "map/g_ai_map.h"
#include "map/map_object_save.h"

#include "objects/custom_properties.h"
#include "objects/g_map_object_base.h"
#include "objects/g_map_object_base_template.h"
#include "objects/g_marker_object.h"
#include "raster/g_texture.h"

#include <algorithm>
#include <ostream>

namespace {

// Stored names use forward slashes only. The manager's own name is left as it is: textures are
// found by that name, so renaming one in place would lose it.
std::string StoredTextureName(const GTextureHandle& texture) {
    std::string name = texture.Name();
    std::replace(name.begin(), name.end(), '\\', '/');
    return name;
}

void WriteColour(std::ostream& out, const char* name, float r, float g, float b) {
    out << "M." << name << "={" << r << "," << g << "," << b << "}\r\n";
}

// The target is the whole left side of the assignment, such as M.SkyColorTexture, so palette
// entries and plain settings share this line.
void WriteTextureLine(std::ostream& out, const std::string& target, const GTextureHandle& texture) {
    out << target << "=";
    WriteQuoted(out, StoredTextureName(texture));
    out << "\r\n";
}

// Kinds written with their owner's player number.
enum class PlayerWritten { No, Yes };

// Writes the call that re-creates the object and assigns it to O. The creator is the script
// variable to call, so the script has to define it, O and M beforehand.
void WriteCreationLine(std::ostream& out, GMapObjectBase& object, const char* creator, PlayerWritten player) {
    float spin = 0.0f, lean = 0.0f, leanDirection = 0.0f;
    object.GetOrientation(spin, lean, leanDirection);
    const uint32_t id = object.ID;
    // The ID goes out as four bytes, lowest first, the order in which LuaCheckObjectIdBytes
    // combines them: 0x01020304 is written as 4,3,2,1.
    out << "O=" << creator << "(M," << (id & 0xff) << "," << (id >> 8 & 0xff) << "," << (id >> 16 & 0xff)
        << "," << (id >> 24) << "," << object.x << "," << object.y << ","
        << static_cast<uint32_t>(object.MapLevel) << "," << object.Hover << "," << spin << "," << lean << ","
        << leanDirection << ",";
    WriteQuoted(out, object.Template->Name);
    // The player number is the last argument, so kinds without an owner can leave it off without
    // moving the others.
    if (player == PlayerWritten::Yes) {
        // A marker's player is its own field; its GetPlayer answers Gaia like any object's.
        const GMarkerObject* marker = object.As<GMarkerObject>();
        out << "," << (marker ? marker->Player : object.GetPlayer());
    }
    out << ")\r\n";
}

} // namespace

void WriteObjectCreationScript(std::ostream& out, GMapObjectBase& object, bool gameSave) {
    // Units of a player kind carry their owner.
    const bool withPlayer =
        object.Is(GObjectKind::BI) || object.Is(GObjectKind::Marker) || object.Is(GObjectKind::DeadObject);
    WriteCreationLine(out, object, "NewObj", withPlayer ? PlayerWritten::Yes : PlayerWritten::No);
    // The kind's lines have to follow their own creation line directly, since the next creation
    // line gives O another object.
    object.SaveKindScript(out, gameSave);
}

namespace {

// One list, from its tail back to its head: the order in which its objects were linked, so a load
// that links each new object at the head rebuilds the same list.
void WriteList(std::ostream& out, const GMapCellList& list, const char* creator, PlayerWritten player,
               bool gameSave) {
    for (GMapObjectBase* object = list.tail; object; object = object->PrevInCell) {
        // A skipped object gets neither a creation line nor its kind's lines; the walk goes on
        // with the one before it.
        if (object->Flags & GMapObjectFlags::NoSave) continue;
        WriteCreationLine(out, *object, creator, player);
        object->SaveKindScript(out, gameSave);
    }
}

} // namespace

// Writes one assignment per setting, all through the script variable M. Texture slots that are
// empty get no line, so running the script leaves those slots as the target map has them.
void GAIMap::WriteSettingsScript(uint32_t mapIndex, std::ostream& out) {
    // Script lists count from 1, so map index 0 becomes MapList[1].
    out << "var M=MapList[" << (mapIndex + 1) << "]\r\n";
    WriteColour(out, "Ambient", Ambient[0], Ambient[1], Ambient[2]);
    WriteColour(out, "SunColor", SunColor[0], SunColor[1], SunColor[2]);
    out << "M.SunAngle=" << SunAngle << "\r\n";
    out << "M.SunPitch=" << SunPitch << "\r\n";
    out << "M.ShadowIntensity=" << ShadowIntensity << "\r\n";
    // Written as a word because the stream would print a bool as 1 or 0, and in Lua the number 0
    // counts as true.
    out << "M.HDREnableToneMaping=" << (HDREnableToneMaping ? "true" : "false") << "\r\n";
    out << "M.HDRMinExposure=" << HDRMinExposure << "\r\n";
    out << "M.HDRMiddleGray=" << HDRMiddleGray << "\r\n";
    out << "M.HDRBrightCorrection=" << HDRBrightCorrection << "\r\n";
    out << "M.HDRBloomScale=" << HDRBloomScale << "\r\n";
    out << "M.HDRBrightPassThreshold=" << HDRBrightPassThreshold << "\r\n";
    out << "M.SkyTimeofDay=" << Sky.SkyTimeofDay << "\r\n";
    const auto& stars = Sky.SkyNightStarColor;
    WriteColour(out, "SkyNightStarColor", stars[0], stars[1], stars[2]);
    // The number in the name is the slot's, not a running count: with only the third slot filled,
    // the lines are M.SkySatellite3Angle, M.SkySatellite3Pitch and M.SkySatellite3Texture.
    for (uint32_t k = 0; k < Sky.SkySatelliteTexture.size(); ++k) {
        if (!Sky.SkySatelliteTexture[k]) continue;
        const std::string satellite = "M.SkySatellite" + std::to_string(k + 1);
        out << satellite << "Angle=" << Sky.SkySatelliteAngle[k] << "\r\n";
        out << satellite << "Pitch=" << Sky.SkySatellitePitch[k] << "\r\n";
        WriteTextureLine(out, satellite + "Texture", Sky.SkySatelliteTexture[k]);
    }
    out << "M.SkyCloudStretch=" << Sky.SkyCloudStretch << "\r\n";
    out << "M.SkyCloudOpacity=" << Sky.SkyCloudOpacity << "\r\n";
    out << "M.SkyCloudCutOff=" << Sky.SkyCloudCutOff << "\r\n";
    out << "M.SkyCloudDirection=" << Sky.SkyCloudDirection << "\r\n";
    out << "M.SkyCloudSpeed=" << Sky.SkyCloudSpeed << "\r\n";
    if (Sky.SkyColorTexture) WriteTextureLine(out, "M.SkyColorTexture", Sky.SkyColorTexture);
    if (Sky.SkyCloudTexture) WriteTextureLine(out, "M.SkyCloudTexture", Sky.SkyCloudTexture);
    // The bounds are set by one method call, with the lower corner before the upper one.
    out << "M:SetViewTargetBounds(" << ViewState.boundsMinX << "," << ViewState.boundsMinY << ","
        << ViewState.boundsMaxX << "," << ViewState.boundsMaxY << ")\r\n";
    // Gaps in the palette keep their place, since each entry is written with its own index plus 1.
    // Terrain weights are stored per layer, so closing a gap would show them with another texture.
    for (uint32_t i = 0; i < SplatterPalette.size(); ++i) {
        const GSplatterPaletteEntry& entry = SplatterPalette[i];
        if (!entry.Texture) continue;
        const std::string target = "M.SplatterPalette[" + std::to_string(i + 1) + "]";
        WriteTextureLine(out, target + ".Texture", entry.Texture);
        out << target << ".Name=";
        WriteQuoted(out, entry.Name);
        // The leading line break ends the Name line, which WriteQuoted left open.
        out << "\r\n" << target << ".Stretch=" << entry.Stretch << "\r\n";
    }
}

// Writes the whole script of one object cell: first the variables that the creation lines use,
// then the objects of each list in the cell.
void GAIMap::WriteObjectScriptHeader(uint32_t column, uint32_t row, std::ostream& out, bool gameSave) {
    // NewObj and NewDObj hold the map's methods as plain functions, which is why each creation
    // line passes M as its first argument.
    out << "var O,C;\nvar NewObj;\nvar NewDObj;\nvar M=CurMap;\nNewObj=M.NewObjectFromSave\n"
           "NewDObj=M.NewDeadObjectFromSave\n";
    // A cell outside the grid still gets a script that runs, with the variables and no objects.
    if (column >= blocksAcross_ || row >= blocksDown_) return;
    // Cells are stored row by row: on a map 4 blocks across, column 1 of row 2 is cell 2 x 4 + 1 =
    // 9.
    const GMapCell& cell = cells_[size_t{row} * blocksAcross_ + column];
    WriteList(out, cell.unitObjects, "NewObj", PlayerWritten::No, gameSave);
    // The loop only picks the lists; the player number written comes from each object itself.
    for (const GMapCellPlayerLists& player : cell.players) {
        WriteList(out, player.BIs, "NewObj", PlayerWritten::Yes, gameSave);
        WriteList(out, player.buildings, "NewObj", PlayerWritten::Yes, gameSave);
        WriteList(out, player.creatures, "NewObj", PlayerWritten::Yes, gameSave);
    }
    WriteList(out, cell.lights, "NewObj", PlayerWritten::No, gameSave);
    WriteList(out, cell.particleEffects, "NewObj", PlayerWritten::No, gameSave);
    WriteList(out, cell.markers, "NewObj", PlayerWritten::Yes, gameSave);
    // Dead objects are re-created through NewDObj, so the load calls NewDeadObjectFromSave for
    // them.
    WriteList(out, cell.deadObjects, "NewDObj", PlayerWritten::Yes, gameSave);
}
