// Input-event values: their byte form, reading malformed bytes, conversions from and to script
// values, whole events framed for peers, and numbers from peers used as integers.
#include "scenario/g_input_event.h"
#include "scenario_fixture.h"

#include "support/log_lines.h"
#include "support/memory_reader.h"

#include <cmath>
#include <limits>

namespace {

// Takes ints so that a case can list values above 127, such as 0xFF, which a brace list of signed
// char would reject as narrowing; each is cut to its low byte. Zero bytes are kept, so the results
// must be compared as whole strings, not as C strings.
std::string Bytes(std::initializer_list<int> values) {
    std::string bytes;
    for (int value : values)
        bytes.push_back(static_cast<char>(value));
    return bytes;
}

std::string Written(const GEventValue& value) {
    test::StringWriter writer;
    value.Write(writer);
    return writer.bytes;
}

// The first byte names the kind and the rest is little-endian: 2.5f is 0x40200000 and comes out as
// 00 00 20 40, and the text's two-byte length 3 as 03 00. Nil is the kind byte alone.
TEST(EventValueBytes, EachKindHasItsByteForm) {
    const struct {
        GEventValue value;
        std::string bytes;
    } cases[] = {
        {GEventValue(true), Bytes({3, 1})},
        {GEventValue(false), Bytes({3, 0})},
        {GEventValue::Number(2.5f), Bytes({2, 0, 0, 0x20, 0x40})},
        {GEventValue("abc"), Bytes({4, 3, 0, 'a', 'b', 'c'})},
        {GEventValue::ObjectID(7), Bytes({5, 7, 0, 0, 0})},
        {GEventValue::Handle(0x01020304), Bytes({1, 4, 3, 2, 1})},
        {GEventValue(), Bytes({0})},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Written(c.value), c.bytes);
        test::MemoryReader reader(c.bytes);
        GEventValue read;
        ASSERT_TRUE(read.Read(reader));
        EXPECT_EQ(read, c.value);
        // Values follow each other with no separator, so a read that took one byte too few or too
        // many would misread everything after it.
        EXPECT_EQ(reader.position(), static_cast<int32_t>(c.bytes.size()));
    }
}

TEST(EventValueBytes, ReadingOddBytes) {
    GEventValue empty;
    test::MemoryReader emptyText(Bytes({4, 0, 0}));
    ASSERT_TRUE(empty.Read(emptyText));
    EXPECT_EQ(empty.kind, GEventValue::Kind::String);
    EXPECT_EQ(empty.text, "");

    GEventValue anyTrue;
    test::MemoryReader nonZero(Bytes({3, 0x7F}));
    ASSERT_TRUE(anyTrue.Read(nonZero));
    EXPECT_TRUE(anyTrue.boolean);

    GEventValue unknown;
    test::MemoryReader kindSix(Bytes({6, 1, 2, 3, 4}));
    // The kind byte is used up but the four behind it are not, since an unknown kind has no known
    // length. Nothing can skip to the next value, which is why an event holding one is dropped
    // whole.
    EXPECT_FALSE(unknown.Read(kindSix));
    EXPECT_EQ(kindSix.position(), 1);

    // A length past the end is refused before anything is allocated for it.
    GEventValue truncated;
    test::MemoryReader shortText(Bytes({4, 0xFF, 0xFF, 'a'}));
    // A short read throws while an unknown kind returns false, so a caller of Read has to deal
    // with both; ReadInputEvent turns either into a plain false.
    EXPECT_THROW(truncated.Read(shortText), stx::abstract_reader::past_end_exception);
    EXPECT_TRUE(truncated.text.empty());
}

TEST(EventValueBytes, OverlongTextIsCutSoItsLengthMatches) {
    // The length field has two bytes, so 70000 would wrap to 4464 and a reader would take the
    // remaining characters for further values. The text is cut to 65535 instead, behind one kind
    // byte and two length bytes.
    const std::string text = Written(GEventValue(std::string(70000, 'x')));
    ASSERT_EQ(text.size(), 3u + 65535u);
    EXPECT_EQ(text.substr(1, 2), Bytes({0xFF, 0xFF}));
}

// Fractions are cut towards zero, so -3.7 gives -3. -2147483648.0f fits exactly, while
// 2147483648.0f is one above the largest int32_t; casting that or a NaN would be undefined in C++.
// Text is not parsed, even when it reads as a number.
TEST(EventValueNumbers, OnlyRepresentableNumbersBecomeIntegers) {
    const struct {
        GEventValue value;
        bool ok;
        int32_t integer;
    } cases[] = {
        {GEventValue::Number(65.9f), true, 65},
        {GEventValue::Number(-3.7f), true, -3},
        {GEventValue::Number(-2147483648.0f), true, std::numeric_limits<int32_t>::min()},
        {GEventValue::Number(2147483648.0f), false, 0},
        {GEventValue::Number(1e30f), false, 0},
        {GEventValue::Number(-1e30f), false, 0},
        {GEventValue::Number(std::numeric_limits<float>::quiet_NaN()), false, 0},
        {GEventValue::Number(std::numeric_limits<float>::infinity()), false, 0},
        {GEventValue("65"), false, 0},
    };
    for (const auto& c : cases) {
        // Starts at a value no case expects, which shows that a refused conversion writes 0 and
        // does not leave the caller's number standing.
        int32_t integer = 99;
        EXPECT_EQ(c.value.ToInt32(integer), c.ok) << c.value.number;
        EXPECT_EQ(integer, c.integer);
    }
}

class InputEventBytesTest : public test::EngineScriptFixture {};

TEST_F(InputEventBytesTest, EventsRoundTripThroughTheirFraming) {
    GInputEvent event(8);
    event.parameters = {GEventValue("Build"), GEventValue::Number(1.5f), GEventValue::ObjectID(42)};
    event.named["target"] = GEventValue::ObjectID(9);
    event.named["queue"] = GEventValue(true);
    test::StringWriter writer;
    WriteInputEvent(event, writer);
    // One byte of kind, then two-byte counts of the plain values, 3, and of the named ones, 2; the
    // values themselves follow.
    EXPECT_EQ(writer.bytes.substr(0, 5), Bytes({8, 3, 0, 2, 0}));

    test::MemoryReader reader(writer.bytes);
    GInputEvent read;
    ASSERT_TRUE(ReadInputEvent(reader, read, 2));
    EXPECT_EQ(read.kind, 8u);
    EXPECT_EQ(read.parameters, event.parameters);
    EXPECT_EQ(read.named, event.named);
}

TEST_F(InputEventBytesTest, MalformedEventsAreDroppedWithALogLine) {
    GInputEvent event(18);
    event.parameters = {GEventValue("Signal"), GEventValue("argument")};
    test::StringWriter writer;
    WriteInputEvent(event, writer);
    const std::string whole = writer.bytes;
    const std::string cases[] = {
        whole.substr(0, whole.size() - 1),         // cut inside the last text
        whole.substr(0, 3),                        // cut inside the counts
        Bytes({18, 0xFF, 0xFF, 0, 0, 0}),          // 65535 values promised, one byte present
        Bytes({8, 0, 0, 0xFF, 0xFF, 3, 'k', 'e'}), // named values beyond the message
        Bytes({18, 1, 0, 0, 0, 9}),                // an unknown value kind
    };
    for (const std::string& bytes : cases) {
        test::MemoryReader reader(bytes);
        GInputEvent read;
        // Filled beforehand, so that empty parameters afterwards prove the failed read cleared the
        // event and did not leave it half read.
        read.parameters.resize(3);
        EXPECT_FALSE(ReadInputEvent(reader, read, 4));
        EXPECT_EQ(read.kind, 0u);
        EXPECT_TRUE(read.parameters.empty());
    }
    EXPECT_EQ(test::LogCount("Dropped a malformed input event from peer 4"), std::size(cases));
}

TEST_F(InputEventBytesTest, ScriptValuesConvertAndPushBack) {
    const struct {
        LuaValue script;
        GEventValue::Kind kind;
    } cases[] = {
        {LuaValue::Number(3.25f), GEventValue::Kind::Number},
        {LuaValue::Boolean(true), GEventValue::Kind::Boolean},
        {LuaValue::Handle(77), GEventValue::Kind::Handle},
        {LuaValue::String(state.global->NewStringFromText("x")), GEventValue::Kind::String},
        {LuaValue::Table(state.global->NewTable().index), GEventValue::Kind::Nil},
        {LuaValue{}, GEventValue::Kind::Nil},
        // A map object whose ID names nothing live is nil.
        {LuaValue{ScriptClassTags.creatureObject ? ScriptClassTags.creatureObject : LuaTagFirstClass, 5},
         GEventValue::Kind::Nil},
    };
    for (const auto& c : cases) {
        state.Push(c.script);
        const GEventValue value = GEventValue::FromScriptArg(state, -1);
        EXPECT_EQ(value.kind, c.kind);
        value.Push(0, state);
        // A table comes back as nil, so only the kinds that survive the conversion are compared
        // with the value they came from.
        if (c.kind != GEventValue::Kind::Nil) {
            EXPECT_TRUE(LuaRawEqual(state.ValueAt(-1), c.script));
        }
        EXPECT_EQ(state.ValueAt(-1).IsNil(), c.kind == GEventValue::Kind::Nil);
        state.SetTopIndex(0);
    }
    // An object ID pushes as the given class; resolved, an ID that names nothing is nil.
    GEventValue::ObjectID(12).Push(LuaTagFirstClass + 3, state);
    EXPECT_EQ(state.ValueAt(-1).tag, LuaTagFirstClass + 3);
    EXPECT_EQ(state.ValueAt(-1).payload, 12u);
    GEventValue::ObjectID(12).PushResolved(state);
    EXPECT_TRUE(state.ValueAt(-1).IsNil());
    // Each push leaves exactly one value, even when that is nil. The loop left the stack empty, so
    // two remain.
    EXPECT_EQ(state.FrameCount(), 2);
}

// The interface's state: its MapObject values pass their ID unchecked, other classes are nil.
TEST_F(InputEventBytesTest, InterfaceValuesPassMapObjectIDsUnchecked) {
    LuaState interfaceState;
    interfaceState.Open();
    // Registered first, so the conversion has to tell the two classes apart and cannot take the
    // first registered class for MapObject.
    const uint32_t before = LuaTagFirstClass + interfaceState.global->UserTypes().Register("Other").index;
    const uint32_t mapObject =
        LuaTagFirstClass + interfaceState.global->UserTypes().Register("MapObject").index;
    const struct {
        LuaValue script;
        GEventValue expected;
    } cases[] = {
        {LuaValue::Number(2.5f), GEventValue::Number(2.5f)},
        {LuaValue::Boolean(false), GEventValue(false)},
        {LuaValue::Handle(9), GEventValue::Handle(9)},
        {LuaValue::String(interfaceState.global->NewStringFromText("go")), GEventValue("go")},
        {LuaValue{mapObject, 4242}, GEventValue::ObjectID(4242)},
        {LuaValue{before, 4242}, GEventValue()},
        {LuaValue::Table(interfaceState.global->NewTable().index), GEventValue()},
        {LuaValue{}, GEventValue()},
    };
    for (const auto& c : cases) {
        interfaceState.Push(c.script);
        // FromScriptArg gives nil for an ID that names nothing live; this one keeps 4242 although
        // nothing was made under it, so a receiver cannot assume that the ID names an object.
        EXPECT_EQ(GEventValue::FromScriptArgTyped(interfaceState, -1), c.expected);
        interfaceState.SetTopIndex(0);
    }
    interfaceState.Close();
}

} // namespace
