// DBExec on the interface database "Interface.twkdb", and the class DBQuery of the interface state.
#include "interface/interface_database.h"

#include "bindings/script_sql.h"
#include "interface/g_interface.h"
#include "interface/interface_members.h"
#include "interface/interface_script_table.h"
#include "script/global_state.h"

namespace {

// Thin adapters that tie the shared script SQL functions to one interface object. DBExec takes
// that object from its first argument, while Fetch takes it from the running state. Both pass the
// interface's own database, the same query tag and the same query list, so statements made by one
// can be continued by the other.
constexpr const char* QueryClassName = "DBQuery";

int DBExec(LuaState* state) {
    // Scripts have to call this as a method, because argument 1 must be the interface object.
    GInterface* ui = GInterface::FromValue(*state, 1, interface_class_tags.interfaceObject);
    if (!ui) state->SelfTypeError("Interface");
    return ScriptSqlExec(*state, ui->database.get(), 1, interface_class_tags.dbQuery, ui->queries);
}

constexpr InterfaceMember Members[] = {
    {"DBExec", &DBExec},
};

} // namespace

std::span<const InterfaceMember> InterfaceDatabaseMembers() {
    return Members;
}

int LuaInterfaceDBQueryGet(LuaState* state) {
    return ScriptSqlQueryGet(*state, QueryClassName, &LuaInterfaceDBQueryFetch);
}

int LuaInterfaceDBQueryFetch(LuaState* state) {
    GInterface& ui = StateInterface(*state);
    return ScriptSqlFetch(*state, ui.database.get(), interface_class_tags.dbQuery, QueryClassName,
                          ui.queries);
}
