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

#include "mesh_text.h"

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
    float values[3];
    readReals(line.data(), line.data() + line.size(), values, 3);
    EXPECT_EQ(values[0], 1.0f);
    EXPECT_EQ(values[1], static_cast<float>(0.1));
    EXPECT_EQ(values[2], 0.0f);  // no token left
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

// The values of whole lines, as the reader takes them: the line piece, its
// keyword, the values after the next space, token by token.
TEST(MeshText, ValuesOfALine) {
    const float inf = std::numeric_limits<float>::infinity();
    const int32_t max = std::numeric_limits<int32_t>::max();
    const int32_t min = std::numeric_limits<int32_t>::min();
    struct Case {
        const char* what;
        std::string text;
        std::vector<double> expected;  // six values (face numbers are compared as integers)
    };
    const Case cases[] = {
        {"six reals of several shapes", "VERTEX 1.5 -2 3e2 .5 +0.25 7\n", {1.5, -2, 300, 0.5, 0.25, 7}},
        {"missing values read 0", "VERTEX 1 2\n", {1, 2, 0, 0, 0, 0}},
        {"extra values are ignored", "VERTEX 1 2 3 4 5 6 7 8\n", {1, 2, 3, 4, 5, 6}},
        {"tabs and runs of separators, CR-LF", "VERTEX  \t1.5\t\t2  3 4 5 6\r\n", {1.5, 2, 3, 4, 5, 6}},
        {"a CR inside the line is an ordinary character", "VERTEX 1 2 3\r4 5 6\n", {1, 2, 3, 5, 6, 0}},
        {"a NUL ends the line", std::string("VERTEX 1 2\0 3 4 5 6\nVERTEX 9\n", 30), {1, 2, 0, 0, 0, 0}},
        {"long digit runs, out-of-range and non-decimal words",
         "VERTEX 123456789012345678901234567890 1e400 -1e-400 0x10 inf 9007199254740993\n",
         {static_cast<float>(123456789012345678901234567890.0), inf, 0, 0, 0, static_cast<float>(9007199254740993.0)}},
        {"face numbers that saturate or stop early", "FACE 99999999999 -2147483649 +7 -0 12x 3\n",
         {max, min, 7, 0, 12, 3}},
        {"a tab after FACE", "FACE\t1 2 3 4 5 6\n", {1, 2, 3, 4, 5, 6}},
        {"missing face numbers", "FACE 1 2", {1, 2, 0, 0, 0, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TextCursor text = beginText(c.text.data(), c.text.size());
        TextSpan line = readLine(text);
        const bool face = c.text.compare(0, 4, "FACE") == 0;
        const char* at = findKeyword(line, face ? "FACE" : "VERTEX");
        ASSERT_EQ(at, c.text.data());
        if (face) {
            int32_t numbers[6];
            readIntegers(at + 5, line.end, numbers, 6);
            for (int i = 0; i < 6; ++i) EXPECT_EQ(numbers[i], static_cast<int32_t>(c.expected[i])) << i;
        } else {
            float values[6];
            readReals(valuesAfterSpace(line, at + 6), line.end, values, 6);
            for (int i = 0; i < 6; ++i) EXPECT_EQ(values[i], static_cast<float>(c.expected[i])) << i;
        }
    }
}

}  // namespace
