// The values of the tool's options, read alike by every subcommand: plain
// decimal numbers and checks whose refusals say in words what an option
// takes. The checks are CLI11 validators, added to an option with
// ->transform() (they may rewrite the text, as a whole number's is) so the
// parse error names the option: "--zoom takes a whole number of pixels
// from -1000000 to 1000000, not '1.5'".
#pragma once

#include <map>
#include <string>

#include <CLI/CLI.hpp>

// Reads text as a plain decimal number: an optional sign, digits and, when
// whole is false, an optional fraction and exponent. Every option reads its
// numbers so: hexadecimal, octal, inf and nan are not numbers, and a value
// too large for a double is refused. False when text is not such a number.
bool readDecimal(const std::string& text, bool whole, long double* value);

// Checks of an option's value that say, when they refuse it, what the
// option takes in words ("--zoom takes a whole number of pixels from -1000000
// to 1000000, not '1.5'"). unit names what the number counts ("pixels");
// the number is read by readDecimal; why, when given, follows the refusal.
// A whole number's text is rewritten in plain decimal digits, so that
// leading zeros never read as octal.
CLI::Validator wholeNumber(long long low, long long high, const std::string& unit, const std::string& why = "");
CLI::Validator realNumber(double low, double high, const std::string& unit, const std::string& why = "");

// check, its refusal said in words: "takes WHAT, not 'TEXT'", and "; WHY"
// when why is given. For a value from a list (--uv takes auto, keep, box,
// sphere or cylinder), a transformer that maps names to values, or a range.
CLI::Validator sayingTakes(const CLI::Validator& check, const std::string& what, const std::string& why = "");

// A word of names (--pattern tabby), its value names[word] given to the
// option; any other word, the value's own text included, is refused:
// "takes WHAT, not 'TEXT'".
template <typename Value>
CLI::Validator nameFrom(const std::map<std::string, Value>& names, const std::string& what) {
    return sayingTakes(CLI::IsMember(names) & CLI::Transformer(names), what);
}
