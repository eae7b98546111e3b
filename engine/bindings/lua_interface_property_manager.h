// The one mechanism behind every script class of the engine: a per-class table of members and
// methods keyed by the member name's script hash and its characters.
//
// Design: each class lists its rows once, as the language's own libraries list theirs: {name,
// function} for a method, {name, member binding} for a member. Its set-up function adds the list to
// the class's table once (inheriting its base class's table first), registers the class and keeps
// its tag (objects/script_class_handlers.h). Its get and set handlers look the key string's stored
// hash up in the table and run the row; no string is built per access. Map objects cross as (tag, ID)
// and are resolved at every access; templates, children and maps cross as (tag, handle word), which
// stops resolving when the engine object is destroyed.
#pragma once

#include "script/user_type.h"

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

struct LuaString;

class CLuaBind_Value_Base {
public:
    virtual ~CLuaBind_Value_Base() = default;
    // Pushes exactly one value: the member's value.
    virtual void Get(LuaState& state, void* object, const char* member, const char* className) = 0;
    // Stores argument 3 of the set handler; by default the member is read only.
    virtual void Set(LuaState& state, void* object, const char* member, const char* className);
};

// A binding of a member of T.
template <class T> class CLuaBind_Value : public CLuaBind_Value_Base {
public:
    virtual void GetValue(LuaState& state, T& object, const char* member, const char* className) = 0;
    virtual void SetValue(LuaState& state, T& object, const char* member, const char* className) {
        CLuaBind_Value_Base::Set(state, &object, member, className);
    }
    void Get(LuaState& state, void* object, const char* member, const char* className) final {
        GetValue(state, *static_cast<T*>(object), member, className);
    }
    void Set(LuaState& state, void* object, const char* member, const char* className) final {
        SetValue(state, *static_cast<T*>(object), member, className);
    }
};

// One row of a class's list: a member binding, or a method, whose read pushes its C function and
// whose assignment is the read-only error.
struct LuaClassEntry {
    constexpr LuaClassEntry(const char* name, CLuaBind_Value_Base* member) : name(name), member(member) {}
    constexpr LuaClassEntry(const char* name, LuaCFunction method) : name(name), method(method) {}

    const char* name; // a string constant of the program, not copied
    CLuaBind_Value_Base* member = nullptr;
    LuaCFunction method = nullptr;
};

class LuaInterfacePropertyManagerBase {
public:
    virtual ~LuaInterfacePropertyManagerBase() = default;
    // A new key is inserted; an existing key gets the new row (a class overrides its base's member).
    void Add(const LuaClassEntry& entry);
    // The rows in their order.
    void Add(std::span<const LuaClassEntry> entries);
    void InheritBindings(const LuaInterfacePropertyManagerBase& other);
    const LuaClassEntry* Find(uint32_t hash, const char* name) const;
    // The same for a script string key: its stored length lets the names be compared a word at a time.
    const LuaClassEntry* Find(const LuaString& key) const;
    // -1 when no binding has the key; else the binding's Get ran and the result is 1.
    int GetMember(LuaState& state, void* object, const LuaString& key, const char* className) const;
    // False when no binding has the key; else the binding's Set ran.
    bool SetMember(LuaState& state, void* object, const LuaString& key, const char* className) const;
    size_t Size() const { return order_.size(); }
    // The member names in the order they were first added.
    std::vector<const char*> Names() const;

private:
    struct Entry {
        uint32_t hash;
        uint32_t length;
        LuaClassEntry row;
    };
    static constexpr uint32_t bucketCount = 64;
    void Insert(uint32_t hash, const LuaClassEntry& row);

    std::vector<Entry> buckets_[bucketCount];
    std::vector<Entry> order_; // insertion order, for InheritBindings
};

// The table of the class bound over T.
template <class T> class LuaInterfacePropertyManager : public LuaInterfacePropertyManagerBase {};
