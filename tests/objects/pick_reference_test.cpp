// The picked-object reference text: the written form, and a reader that takes back exactly what the
// writer makes and names no object for anything else.
#include "objects/pick_reference.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// Checks the text form of a picked-object reference in both directions. Each valid reference is
// written and parsed back to an equal value, and each malformed text must be refused with the
// caller's reference untouched.
TEST(PickReference, WritesFivePlainDecimalNumbers) {
    struct Case {
        GPickReference reference;
        std::string text;
    };
    // The cases reach the limits of the types: four signed 32-bit numbers and an unsigned one
    // last. The lowest is spelled -2147483647 - 1 because 2147483648 alone does not fit an int.
    for (const Case& c :
         {Case{{0, 3, 7, 2, 1234}, "0,3,7,2,1234"}, Case{{0, 0, 0, 0, 4294967295u}, "0,0,0,0,4294967295"},
          Case{{-1, -1, -1, -1, 0}, "-1,-1,-1,-1,0"},
          Case{{-2147483647 - 1, 2147483647, 10, 8, 2147483648u},
               "-2147483648,2147483647,10,8,2147483648"}}) {
        EXPECT_EQ(FormatPickReference(c.reference), c.text);
        GPickReference back;
        ASSERT_TRUE(ParsePickReference(c.text, back)) << c.text;
        EXPECT_EQ(back, c.reference) << c.text;
    }
}

TEST(PickReference, AnythingElseNamesNoObject) {
    // Spaces, plus signs, leading zeros and -0 are refused although they have a numeric value, so
    // each reference has one spelling only.
    for (const char* text : {"",
                             "0,3,7,2",
                             "0,3,7,2,1234,5",
                             "0,3,7,2,1234,",
                             ",0,3,7,2",
                             "0,3,,2,1234",
                             " 0,3,7,2,1234",
                             "0,3,7,2,1234 ",
                             "0, 3,7,2,1234",
                             "+0,3,7,2,1234",
                             "00,3,7,2,1234",
                             "-0,3,7,2,1234",
                             "0,3,7,2,01234",
                             "0,3,7,2,-1",
                             "0,3,7,2,4294967296",
                             "2147483648,3,7,2,1234",
                             "-2147483649,3,7,2,1234",
                             "0,3,7,2,99999999999999999999999",
                             "0,3,7,2,12a",
                             "0;3;7;2;1234",
                             "0,3,7,2,1234\n",
                             "\"0,3,7,2,1234\"",
                             "0x1,3,7,2,1",
                             "-,3,7,2,1"}) {
        // Non-zero start values reveal a parser that stores the early fields before it finds the
        // fault.
        GPickReference reference{5, 6, 7, 8, 9};
        EXPECT_FALSE(ParsePickReference(text, reference)) << '"' << text << '"';
        EXPECT_EQ(reference, (GPickReference{5, 6, 7, 8, 9})) << "unchanged after \"" << text << '"';
    }
    // The explicit length 12 keeps the NUL and the 4 after it; without it the string would end as
    // the valid "0,3,7,2,12". Splitting the literal stops \0 and 4 from joining into one octal
    // escape.
    const std::string withNul("0,3,7,2,12\0"
                              "4",
                              12);
    GPickReference reference;
    EXPECT_FALSE(ParsePickReference(withNul, reference));
}

} // namespace
