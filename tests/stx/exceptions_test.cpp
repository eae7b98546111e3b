// Message composition and catch behaviour of the library's exceptions.
#include "stx/abstract_stream.h"
#include "stx/exceptions.h"

#include <gtest/gtest.h>

namespace {

TEST(Exceptions, NothingStreamedGivesEmptyText) {
    EXPECT_STREQ(stx::critical_exception().what(), "");
    // The position and source passed to the constructor stay out of the message: what() holds
    // streamed text alone.
    EXPECT_STREQ(stx::parsing_exception(1, 1, "x").what(), "");
}

TEST(Exceptions, StreamingConcatenatesWithoutSeparators) {
    try {
        // The whole chain is the operand of throw, so the text is complete before the exception
        // leaves. The char '=' must arrive as a character, not as its number.
        throw stx::critical_exception() << "expected "
                                        << "symbol"
                                        << " of " << '=';
    } catch (const stx::critical_exception& e) {
        EXPECT_STREQ(e.what(), "expected symbol of =");
    }
    try {
        throw stx::critical_exception() << "value " << 42 << std::string(" and ") << -7;
    } catch (const std::exception& e) {
        EXPECT_STREQ(e.what(), "value 42 and -7");
    }
}

TEST(Exceptions, ParsingExceptionCopyKeepsPositionAndSource) {
    try {
        // A throw uses the static type of its operand, so << has to hand back a parsing_exception.
        // If it gave the stream_exception base, the cast in the handler would be invalid and the
        // line, column and source would be lost.
        throw stx::parsing_exception(12, 34, "level.xml") << "bad "
                                                          << "tag";
    } catch (const stx::stream_exception<stx::parsing_exception>& base) {
        const auto& e = static_cast<const stx::parsing_exception&>(base);
        EXPECT_EQ(e.line, 12u);
        EXPECT_EQ(e.column, 34u);
        EXPECT_EQ(e.source, "level.xml");
        EXPECT_STREQ(e.what(), "bad tag");
    }
}

TEST(Exceptions, StdExceptionCatchesAllButPastEnd) {
    // Gives true only for exceptions derived from std::exception; a thrower that returns normally
    // gives false as well.
    auto caughtAsStd = [](auto thrower) {
        try {
            thrower();
        } catch (const std::exception&) {
            return true;
        } catch (...) {
            return false;
        }
        return false;
    };
    EXPECT_TRUE(caughtAsStd([] { throw stx::critical_exception() << "x"; }));
    EXPECT_TRUE(caughtAsStd([] { throw stx::parsing_exception(1, 1, "") << "x"; }));
    EXPECT_TRUE(caughtAsStd([] { throw stx::cast_exception(); }));
    // Code that reads past the end must catch this type by name or with catch (...), since a
    // std::exception handler lets it through.
    EXPECT_FALSE(caughtAsStd([] { throw stx::abstract_reader::past_end_exception(); }));
}

} // namespace
