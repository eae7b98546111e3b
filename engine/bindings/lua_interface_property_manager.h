// The one mechanism behind every script class of the engine: member bindings (one static object per
// member) kept in a per-class table keyed by the member name's script hash and its characters.
//
// Design: a class's set-up function fills its table once (inheriting its base class's table first),
// registers the class and keeps its tag. Its get and set handlers look the key string's stored hash
// up in the table and run the binding; no string is built per access. Map objects cross as (tag, ID)
// and are resolved at every access; templates, children and maps cross as (tag, handle word), which
// stops resolving when the engine object is destroyed.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

class LuaState;
struct LuaString;

class CLuaBind_Value_Base {
public:
    virtual ~CLuaBind_Value_Base() = default;
    // Pushes exactly one value: the member's value, or the method's C function.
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

// A method: Get pushes the C function, Set is the read-only error.
class CLuaBind_Method : public CLuaBind_Value_Base {
public:
    explicit CLuaBind_Method(int (*function)(LuaState*)) : function_(function) {}
    void Get(LuaState& state, void* object, const char* member, const char* className) override;

private:
    int (*function_)(LuaState*);
};

class LuaInterfacePropertyManagerBase {
public:
    virtual ~LuaInterfacePropertyManagerBase() = default;
    // A new key is inserted; an existing key gets the new binding (a class overrides its base's member).
    void AddBinding(const char* name, CLuaBind_Value_Base* binding);
    void InheritBindings(const LuaInterfacePropertyManagerBase& other);
    CLuaBind_Value_Base* Find(uint32_t hash, const char* name) const;
    // The same for a script string key: its stored length lets the names be compared a word at a time.
    CLuaBind_Value_Base* Find(const LuaString& key) const;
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
        const char* name; // a string constant of the program, not copied
        CLuaBind_Value_Base* binding;
    };
    static constexpr uint32_t bucketCount = 64;
    void Insert(uint32_t hash, const char* name, CLuaBind_Value_Base* binding);

    std::vector<Entry> buckets_[bucketCount];
    std::vector<Entry> order_; // insertion order, for InheritBindings
};

// The table of the class bound over T.
template <class T> class LuaInterfacePropertyManager : public LuaInterfacePropertyManagerBase {};
