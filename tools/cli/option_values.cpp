// Reading the tool's option values: plain decimal numbers and the checks that
// say in words what an option takes (option_values.h).
#include "option_values.h"

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <limits>

// Turns an option's text into a checked number in two stages: a hand-written scan settles which
// spellings count, then strtold converts them. The validators for whole and real numbers share one
// builder, which chains that scan with a range check and wraps both, so that a refusal is worded
// from the bounds themselves. An accepted whole number is also rewritten in place, so later steps
// see the normalised text.
bool readDecimal(const std::string& text, bool whole, long double* value) {
    size_t at = text.size() > 0 && (text[0] == '-' || text[0] == '+') ? 1 : 0;
    auto digits = [&text, &at] {
        const size_t start = at;
        while (at < text.size() && text[at] >= '0' && text[at] <= '9') ++at;
        return at - start;
    };
    size_t count = digits();
    // Digits on either side of the point are enough: "5." and ".5" pass, while "." leaves count at
    // 0 and is refused.
    if (!whole && at < text.size() && text[at] == '.') ++at, count += digits();
    if (count == 0) return false;
    if (!whole && at < text.size() && (text[at] == 'e' || text[at] == 'E')) {
        ++at;
        if (at < text.size() && (text[at] == '-' || text[at] == '+')) ++at;
        if (digits() == 0) return false;
    }
    // Leftover text refuses "0x10", which stops at the x, and "1.5" when whole is set; strtold
    // alone would accept both.
    if (at != text.size()) return false;
    errno = 0;
    *value = std::strtold(text.c_str(), nullptr);
    // Where long double is wider than double, 1e400 converts without ERANGE, so the magnitude
    // needs its own test.
    return errno != ERANGE && std::fabs(*value) <= std::numeric_limits<double>::max();
}

namespace {
// A number as a reader writes it: "0.3", "400000", "-360", every digit of
// a whole number.
std::string numberText(long double value, bool whole) {
    char text[64];
    std::snprintf(text, sizeof text, whole ? "%.0Lf" : "%.10Lf", value);
    std::string written = text;
    if (!whole) {
        // "-360.0000000000" becomes "-360." here and then loses its point; a whole number skips
        // this, or 400000 would shrink to 4.
        written.erase(written.find_last_not_of('0') + 1);
        if (written.back() == '.') written.pop_back();
    }
    return written;
}

// The text as readDecimal reads it, a whole number's rewritten in plain
// digits; refused otherwise (the words come from the caller's sayingTakes).
CLI::Validator plainDecimal(bool whole) {
    return CLI::Validator(
        [whole](std::string& text) {
            long double value = 0;
            if (!readDecimal(text, whole, &value)) return std::string("not a plain decimal number");
            if (whole) text = numberText(value, true);
            return std::string();
        },
        "");
}

CLI::Validator numberIn(long double low, long double high, bool whole, const std::string& unit,
                        const std::string& why) {
    const std::string what = std::string(whole ? "a whole number" : "a number") + (unit.empty() ? "" : " of " + unit) +
                             " from " + numberText(low, whole) + " to " + numberText(high, whole);
    // The order matters: the range check parses the text plainDecimal has already rewritten, "7"
    // for "007".
    return sayingTakes(plainDecimal(whole) & CLI::Range(low, high), what, why);
}
}  // namespace

CLI::Validator wholeNumber(long long low, long long high, const std::string& unit, const std::string& why) {
    return numberIn(low, high, true, unit, why);
}

CLI::Validator realNumber(double low, double high, const std::string& unit, const std::string& why) {
    return numberIn(low, high, false, unit, why);
}

CLI::Validator sayingTakes(const CLI::Validator& check, const std::string& what, const std::string& why) {
    return CLI::Validator(
        [check, what, why](std::string& text) {
            // Copied first because check may rewrite text before refusing it, and the message must
            // quote what was typed.
            const std::string given = text;
            if (check(text).empty()) return std::string();
            return "takes " + what + ", not '" + given + "'" + (why.empty() ? "" : "; " + why);
        },
        "");
}
