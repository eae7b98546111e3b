// The "Trigger=" and "KeyPress=" lines of the resume-state member. A trigger line holds, after the
// key: enabled (0 or 1), suspended (0 or 1), the wait in steps, the number of pending values, the
// values (- nil, h handle, n number, b0 or b1, o object ID, s text as hex bytes), then the name to
// the end of the line with backslash, line feed and carriage return escaped.
#include "scenario/scenario_resume_triggers.h"

#include "scenario/g_trigger_set.h"
#include "scenario/scenario_resume_numbers.h"

#include <ostream>
#include <sstream>

namespace {

// Write turns each trigger and pressed key into one line, Read parses one line at a time into
// records, and Apply hands the records to the loaded triggers by name. The records sit in between
// so that RestoreResumeState can reject a whole text before it touches a trigger. Both directions
// must keep the same field order: a value is one space-free word led by its tag letter, and the
// name, which may hold spaces, comes last.
constexpr char HexDigits[] = "0123456789abcdef";

void WriteValue(std::ostream& out, const GEventValue& value) {
    out << ' ';
    switch (value.kind) {
    case GEventValue::Kind::Handle:
        out << 'h' << value.handle;
        return;
    case GEventValue::Kind::Number: {
        // The number writer puts a space before its digits, which would split the tag from them,
        // so substr drops it: 7 comes out as a space and 7, and is written as n7.
        std::ostringstream number;
        resume_numbers::Writer(number) << value.number;
        out << 'n' << number.str().substr(1);
        return;
    }
    case GEventValue::Kind::Boolean:
        out << 'b' << (value.boolean ? 1 : 0);
        return;
    case GEventValue::Kind::ObjectID:
        out << 'o' << value.id;
        return;
    case GEventValue::Kind::String:
        out << 's';
        // Hex keeps spaces and line breaks out of the word. The char is unsigned because a
        // negative one would index outside the digits: byte 0xE9 gives 14 and 9, written e9.
        for (const unsigned char c : value.text)
            out << HexDigits[c >> 4] << HexDigits[c & 15];
        return;
    case GEventValue::Kind::Nil:
        break;
    }
    out << '-';
}

int HexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
}

// On false the value may already be half changed; the caller drops the whole record then.
bool ReadValue(std::string_view word, GEventValue& value) {
    if (word.empty()) return false;
    const std::string_view rest = word.substr(1);
    resume_numbers::Reader in(rest);
    switch (word[0]) {
    case '-':
        value = {};
        return rest.empty();
    case 'h':
        in >> value.handle;
        value.kind = GEventValue::Kind::Handle;
        return in.Done();
    case 'n':
        in >> value.number;
        value.kind = GEventValue::Kind::Number;
        return in.Done();
    case 'b':
        value = GEventValue(rest == "1");
        return rest == "0" || rest == "1";
    case 'o':
        in >> value.id;
        value.kind = GEventValue::Kind::ObjectID;
        return in.Done();
    case 's':
        // Two digits make one byte, so an odd count cannot be right. A lone s is the empty text
        // and passes.
        if (rest.size() % 2 != 0) return false;
        value = GEventValue(std::string());
        for (size_t i = 0; i < rest.size(); i += 2) {
            const int high = HexValue(rest[i]);
            const int low = HexValue(rest[i + 1]);
            if (high < 0 || low < 0) return false;
            value.text.push_back(static_cast<char>(high * 16 + low));
        }
        return true;
    default:
        return false;
    }
}

void WriteName(std::ostream& out, const std::string& name) {
    for (const char c : name) {
        if (c == '\\')
            out << "\\\\";
        else if (c == '\n')
            out << "\\n";
        else if (c == '\r')
            out << "\\r";
        else
            out << c;
    }
}

bool ReadName(std::string_view text, std::string& name) {
    name.clear();
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '\\') {
            name.push_back(text[i]);
            continue;
        }
        // A backslash at the very end has no letter to complete the escape.
        if (++i == text.size()) return false;
        if (text[i] == '\\')
            name.push_back('\\');
        else if (text[i] == 'n')
            name.push_back('\n');
        else if (text[i] == 'r')
            name.push_back('\r');
        else
            return false;
    }
    return true;
}

} // namespace

void GTriggerResumeLines::Write(std::ostream& out, const GTriggerSet& triggers) {
    for (const auto& [name, trigger] : triggers.Triggers()) {
        out << "Trigger=";
        out << (trigger->enabled ? 1 : 0) << " " << (trigger->Suspended() ? 1 : 0) << " " << trigger->wait
            << " " << trigger->parameters.size();
        for (const GEventValue& value : trigger->parameters)
            WriteValue(out, value);
        // Rest takes off exactly one space, so a name that itself begins with a space survives.
        out << " ";
        WriteName(out, name);
        out << "\n";
    }
    for (const auto& [code, steps] : triggers.KeyPresses())
        out << "KeyPress=" << code << " " << steps << "\n";
}

bool GTriggerResumeLines::Read(const std::string& key, const std::string& value) {
    resume_numbers::Reader in(value);
    if (key == "KeyPress") {
        std::pair<int32_t, int32_t> press;
        in >> press.first >> press.second;
        keyPresses_.push_back(press);
        return in.Done();
    }
    if (key != "Trigger") return false;
    // For example 1 0 5 2 n7 b1 Go gives an enabled trigger that was not suspended, with wait 5,
    // the values 7 and true, and the name Go.
    TriggerRecord r;
    uint32_t enabled = 0, suspended = 0;
    size_t count = 0;
    in >> enabled >> suspended >> r.wait >> count;
    // Tested before the resize: a value takes at least two characters, its space and its tag, so a
    // count above the line's length cannot be true and would only claim memory.
    if (!in.Ok() || enabled > 1 || suspended > 1 || count > value.size()) return false;
    r.enabled = enabled != 0;
    r.suspended = suspended != 0;
    r.parameters.resize(count);
    for (GEventValue& parameter : r.parameters)
        if (!ReadValue(in.Word(), parameter) || !in.Ok()) return false;
    if (!ReadName(in.Rest(), r.name) || !in.Ok()) return false;
    triggers_.push_back(std::move(r));
    return true;
}

void GTriggerResumeLines::Apply(GTriggerSet& triggers) const {
    for (const TriggerRecord& r : triggers_) {
        GTrigger* trigger = triggers.FindTrigger(r.name);
        // A saved trigger whose name the loaded set lacks is skipped.
        if (!trigger) continue;
        // The trigger script has just made the trigger: its coroutine is fresh, not suspended.
        trigger->enabled = r.enabled;
        trigger->restartsAfterWait = r.suspended;
        trigger->wait = r.wait;
        trigger->parameters = r.parameters;
    }
    for (const auto& [code, steps] : keyPresses_)
        triggers.SetKeyPress(code, steps);
}
