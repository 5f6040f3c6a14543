// Checks the reader's text layer on its own: how a file splits into the line
// pieces a 230-byte line read gives, and the integer and real token rules,
// including the inputs where a faster parser could quietly differ.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include "mesh/mesh_text.h"

namespace {

// Every line piece readLine hands out for text, as strings.
std::vector<std::string> splitLines(const std::string& text, size_t count) {
    TextCursor cursor = beginText(text.data(), text.size());
    std::vector<std::string> pieces;
    for (size_t i = 0; i < count; ++i) {
        TextSpan line = readLine(cursor);
        pieces.emplace_back(line.begin, line.end);
    }
    return pieces;
}

TEST(MeshText, LinePieces) {
    const std::string a228(228, 'a');
    const std::string a229(229, 'a');
    struct Case {
        const char* what;
        std::string text;
        std::vector<std::string> expected;  // pieces read in turn, then empties at the end
    };
    const Case cases[] = {
        {"LF and CR-LF both end a line", "one\ntwo\r\nthree", {"one", "two", "three", ""}},
        {"a CR not directly before LF is ordinary", "a\rb\r\r\nc\r", {"a\rb\r", "c\r", ""}},
        {"228 characters and LF fit one read", a228 + "\nz", {a228, "z", ""}},
        {"228 characters and CR-LF fit one read (the CR is not counted)", a228 + "\r\nz", {a228, "z", ""}},
        {"229 characters: the LF is read as a line of its own", a229 + "\nz", {a229, "", "z", ""}},
        {"229 characters then CR-LF: the pair is the next line", a229 + "\r\nz", {a229, "", "z", ""}},
        {"a long line arrives in 229-character pieces", a229 + a229 + "bc\n", {a229, a229, "bc", ""}},
        {"0x1A ends the text", "one\ntw\x1Ao\nthree\n", {"one", "tw", ""}},
        {"a NUL ends what is seen of its line only", std::string("ab\0cd\nef\n", 9), {"ab", "ef", ""}},
        {"empty text reads as empty lines", "", {"", ""}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(splitLines(c.text, c.expected.size()), c.expected) << c.what;
    }
}

TEST(MeshText, IntegerTokens) {
    const int32_t max = std::numeric_limits<int32_t>::max();
    const int32_t min = std::numeric_limits<int32_t>::min();
    struct Case {
        const char* token;
        int32_t expected;
    };
    const Case cases[] = {
        {"42", 42},
        {"+7", 7},
        {"-13", -13},
        {"12abc", 12},         // stops at the first non-digit
        {"3.9", 3},
        {"abc", 0},            // no digit at the start
        {"", 0},               // a missing token
        {"+-5", 0},            // one sign only
        {"- 5", 0},
        {"\r5", 0},            // no white space is skipped inside a token
        {"2147483647", max},
        {"-2147483648", min},
        {"2147483648", max},   // overflow saturates instead of wrapping
        {"4294967298", max},   // would wrap to 2, a valid face number
        {"-99999999999999999999999", min},
    };
    for (const Case& c : cases) {
        std::string token = c.token;
        EXPECT_EQ(parseInteger({token.data(), token.data() + token.size()}), c.expected) << '"' << c.token << '"';
    }
}

TEST(MeshText, RealTokens) {
    const double inf = std::numeric_limits<double>::infinity();
    struct Case {
        const char* token;
        double expected;
    };
    const Case cases[] = {
        {"1.5", 1.5},
        {"+2.25", 2.25},       // a leading plus is accepted
        {"-0.5", -0.5},
        {".5", 0.5},
        {"5.", 5.0},
        {"-.25e1", -2.5},
        {"1e2", 100.0},
        {"1E-1", 0.1},
        {"1.5e", 1.5},         // an exponent without digits is not part of the number
        {"2x", 2.0},
        {"0x10", 0.0},         // decimal only: reads the 0 before the x
        {"0x1p3", 0.0},
        {"inf", 0.0},          // words are not numbers
        {"-infinity", 0.0},
        {"nan", 0.0},
        {".", 0.0},
        {"+-1", 0.0},
        {"", 0.0},
        {"1e400", inf},        // beyond double: infinity, like strtod
        {"-1e400", -inf},
        {"1e-400", 0.0},       // below the smallest double: 0
    };
    for (const Case& c : cases) {
        std::string token = c.token;
        EXPECT_EQ(parseReal({token.data(), token.data() + token.size()}), c.expected) << '"' << c.token << '"';
    }
    std::string negativeZero = "-0";
    EXPECT_TRUE(std::signbit(parseReal({negativeZero.data(), negativeZero.data() + 2})));
}

// A real is read as the nearest double, then rounded to float: that can
// differ from rounding the decimal straight to float.
TEST(MeshText, RealRoundsThroughDouble) {
    // 1 + 2^-24 + 2.5e-17: the nearest double is 1 + 2^-24 exactly, halfway
    // between the floats 1 and 1 + 2^-23, and the tie goes to the even 1.
    // Rounded directly to float it would be 1 + 2^-23.
    std::string line = "1.0000000596046448 0.1";
    const char* p = line.data();
    EXPECT_EQ(readReal(p, line.data() + line.size()), 1.0f);
    EXPECT_EQ(readReal(p, line.data() + line.size()), static_cast<float>(0.1));
    EXPECT_EQ(readReal(p, line.data() + line.size()), 0.0f);  // no token left
}

// On decimal tokens the reader's double must be the C library's strtod
// value bit for bit: long mantissas, many fraction digits and exponents,
// from a fixed pseudo-random sequence.
TEST(MeshText, RealMatchesStrtodOnDecimals) {
    uint32_t state = 12345;
    auto next = [&state](uint32_t range) {
        state = state * 1664525u + 1013904223u;
        return (state >> 8) % range;
    };
    int mismatches = 0;
    for (int i = 0; i < 20000 && mismatches < 5; ++i) {
        std::string token;
        if (next(4) == 0) token += next(2) ? '-' : '+';
        int digits = 1 + static_cast<int>(next(22));
        int point = static_cast<int>(next(static_cast<uint32_t>(digits) + 2)) - 1;  // -1: no point
        for (int d = 0; d < digits; ++d) {
            if (d == point) token += '.';
            token += static_cast<char>('0' + next(10));
        }
        if (next(3) == 0) token += "e" + std::to_string(static_cast<int>(next(81)) - 40);
        double expected = std::strtod(token.c_str(), nullptr);
        double observed = parseReal({token.data(), token.data() + token.size()});
        if (std::memcmp(&expected, &observed, sizeof expected) != 0) {
            ++mismatches;
            ADD_FAILURE() << token << ": strtod " << expected << ", observed " << observed;
        }
    }
}

TEST(MeshText, KeywordAndValues) {
    std::string text = "xxVERTEXyy\tz 1 VERTEX 2";
    TextSpan line = {text.data(), text.data() + text.size()};
    const char* at = findKeyword(line, "VERTEX");
    ASSERT_EQ(at, text.data() + 2);  // the first occurrence counts
    const char* values = valuesAfterSpace(line, at + 6);
    EXPECT_EQ(values, text.data() + 13);  // the tab is skipped over, the space after "z" counts
    EXPECT_EQ(findKeyword(line, "vertex"), nullptr);
    std::string noSpace = "VERTEX\t1";
    TextSpan tabbed = {noSpace.data(), noSpace.data() + noSpace.size()};
    EXPECT_EQ(valuesAfterSpace(tabbed, noSpace.data() + 6), tabbed.end);
}

}  // namespace

namespace {

// The usual element line is read in place, straight out of the text; it
// must read exactly as its copy in a line buffer does, whatever follows it
// (here digits, which must never join its last token).
TEST(MeshText, LinesReadInPlaceMatchTheLineBuffer) {
    const std::string pad(300, '7');
    const std::string spaces60(60, ' ');
    struct Case {
        const char* what;
        std::string line;  // one line with its line feed
        bool inPlace;      // whether it has the form read in place
    };
    const Case cases[] = {
        {"six reals of several shapes", "VERTEX 1.5 -2 3e2 .5 +0.25 7\n", true},
        {"missing values read 0", "VERTEX 1 2\n", true},
        {"extra values are ignored", "VERTEX 1 2 3 4 5 6 7 8\n", true},
        {"tabs and runs of separators, CR-LF", "VERTEX  \t1.5\t\t2  3 4 5 6\r\n", true},
        {"a CR inside the line is an ordinary character", "VERTEX 1 2 3\r4 5 6\n", true},
        {"a NUL ends the line's string", std::string("VERTEX 1 2\0 3 4 5 6\n", 20), true},
        {"tokens past the first 64 characters", "VERTEX " + spaces60 + "1 2 3 4 5 6\n", true},
        {"a token across the 64th character", "VERTEX" + std::string(55, ' ') + "123.25 4 5 6 7 8\n", true},
        {"127 characters before the line feed", "VERTEX 1 2 3 4 5 6" + std::string(109, ' ') + "\n", true},
        {"128 characters: read through the buffer", "VERTEX 1 2 3 4 5 6" + std::string(110, ' ') + "\n", false},
        {"long digit runs, out-of-range and non-decimal words",
         "VERTEX 123456789012345678901234567890 1e400 -1e-400 0x10 inf 9007199254740993\n", true},
        {"a tab after the keyword is not the space", "VERTEX\t1 2 3 4 5 6\n", false},
        {"text before the keyword", "x VERTEX 1 2 3 4 5 6\n", false},
        {"two reals", "UV 0.5 1\n", true},
        {"six face numbers", "FACE 1 2 3 4 5 6\n", true},
        {"a tab after FACE", "FACE\t1 2 3 4 5 6\n", true},
        {"face numbers that saturate or stop early", "FACE 99999999999 -2147483649 +7 -0 12x 3\n", true},
        {"missing face numbers", "FACE 1 2\n", true},
        {"any other character after FACE", "FACE93 2 1 1 1 1\n", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string text = c.line + pad;
        const bool face = c.line.compare(0, 4, "FACE") == 0;
        const char* keyword = c.line.compare(0, 2, "UV") == 0 ? "UV" : "VERTEX";
        const int count = std::strcmp(keyword, "UV") == 0 ? 2 : 6;
        TextCursor inPlace = beginText(text.data(), text.size());
        TextCursor buffered = inPlace;
        LineBuffer line{};
        readLine(buffered, line);
        const char* at = findKeyword(line, face ? "FACE" : keyword);
        ASSERT_NE(at, nullptr);
        if (face) {
            int32_t expected[6], observed[6];
            readIntegers(at[4] != '\0' ? at + 5 : at + 4, expected, 6);
            ASSERT_EQ(readFaceLineInPlace(inPlace, observed), c.inPlace);
            if (c.inPlace) {
                EXPECT_EQ(std::memcmp(expected, observed, sizeof expected), 0);
            }
        } else {
            float expected[6], observed[6];
            readReals(valuesAfterSpace(at + std::strlen(keyword)), expected, count);
            ASSERT_EQ(readRealLineInPlace(inPlace, keyword, observed, count), c.inPlace);
            if (c.inPlace) {
                EXPECT_EQ(std::memcmp(expected, observed, sizeof(float) * count), 0);
            }
        }
        if (c.inPlace) {
            EXPECT_EQ(inPlace.next, buffered.next);  // both move past the same line
        }
    }
    // Too near the end of the text to look ahead: nothing is read in place.
    const std::string last = "FACE 1 2 3 4 5 6\n";
    TextCursor nearEnd = beginText(last.data(), last.size());
    int32_t numbers[6];
    EXPECT_FALSE(readFaceLineInPlace(nearEnd, numbers));
    EXPECT_EQ(nearEnd.next, last.data());
}

}  // namespace
