// GActionerTemplate: one command of a unit's command panel, a node of its BI template's actioner tree.
// Every actioner of one template takes its number from the template's counter, in creation order;
// its bit in a unit's shown, greyed and reded masks is number & 31.
#pragma once

#include "script/collector.h"
#include "units/g_actioner_stat.h"

#include <cstdint>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

class GTexture;
class GMapObjectBase;
class LuaState;
struct GActionerTally;
using GActionerTallyMap = std::map<std::string, GActionerTally>;

// The three actioner masks of a unit.
struct GActionerMasks {
    uint32_t shown = 0;
    uint32_t greyed = 0;
    uint32_t reded = 0;
};

// The values the interface interprets; the engine stores and reports them.
enum class GActionerType : int32_t {
    None = 0,
    OnOff = 1,
    NeedPoint = 2,
    NeedUnit = 3,
    SubMenu = 4,
    Choice = 5
};

class GActionerTemplate {
public:
    // Takes its number from the counter, which then grows by one.
    GActionerTemplate(std::string name, int32_t& numberCounter);
    // Script values that still name the actioner stop resolving: they raise instead of reaching it.
    ~GActionerTemplate();
    GActionerTemplate(const GActionerTemplate&) = delete;
    GActionerTemplate& operator=(const GActionerTemplate&) = delete;

    GActionerTemplate& AddSubActioner(const std::string& name);
    // The first direct child of that name.
    GActionerTemplate* FindSubActioner(const std::string& name) const;
    // Depth first: the node itself, then each child's subtree in order. Null when absent.
    const GActionerTemplate* FindInTree(const std::string& name) const;
    bool FindFunc(const std::string& name, CLuaObjectRef& out) const;
    int32_t FindNumber(const std::string& name) const;
    GTexture* FindIcon(LuaState& state, const std::string& name, GMapObjectBase& unit);
    // Sets this actioner's default bits and its subtree's.
    void CollectDefaultMasks(GActionerMasks& masks) const;
    // The fixed icon, else the icon function's answer for the unit (a failing function is dropped).
    GTexture* GetIcon(LuaState& state, GMapObjectBase& unit);
    // CheckIsOn's answer for the unit; false without a handler or when it fails (then it is dropped).
    bool IsOn(LuaState& state, GMapObjectBase& unit);
    // Adds the unit to the tally when it shows the actioner, and its sub-actioners below.
    void CollectShown(LuaState& state, GActionerTallyMap& map, GMapObjectBase& unit,
                      const GActionerMasks& masks);
    // A function becomes the icon function; a string names the fixed icon's texture (inside the
    // resource tree only); anything else clears both.
    void SetIcon(LuaState& state, int index);

    uint32_t Bit() const { return 1u << (static_cast<uint32_t>(number) & 31u); }

    CLuaObjectRef IconFunction;
    GTexture* Icon = nullptr;
    const int32_t number;
    // Scripts may rename an actioner; NameHash keeps the hash of the name it was created with.
    std::string Name;
    const uint32_t NameHash;
    std::string Details;
    std::string ExtendedDetails;
    int32_t Type = 0;
    std::set<std::string> CursorType;
    std::map<std::string, GActionerStat> Stats;
    CLuaObjectRef CheckIsOn;
    CLuaObjectRef Func;
    uint32_t TargetExcludeSubTypes = 0xffffffffu;
    uint32_t TargetIncludeSubTypes = 0;
    bool DefaultShown = true;
    bool DefaultGreyed = false;
    bool DefaultReded = false;
    std::vector<std::shared_ptr<GActionerTemplate>> SubActioners;

private:
    int32_t& counter_;
};
