// What the check found in one file: its findings, each a line a person can
// act on, and the named values of its summary. Plain data that the checks
// of one file fill and the caller owns; the report writes it out.
#pragma once

#include <string>
#include <variant>
#include <vector>

enum class Severity { note, warning, error };

// One line of the report: what was found in one file, at one line of it
// when line is above 0.
struct Finding {
    Severity severity;
    int line;
    std::string code;     // a short fixed name for scripts, e.g. "not-bmp"
    std::string message;  // one sentence a person can act on
};

// A named value of a file's summary, for the JSON form: a whole number, a
// real number (none when it is not finite), a text, or a list of real
// numbers (a point).
struct Detail {
    std::string key;
    std::variant<long long, double, std::string, std::vector<double>> value;
};

// One file as the viewer reads it.
struct FileCheck {
    std::string file;   // as the viewer names it, e.g. "maps/fur01.bmp"
    std::string role;   // what the viewer uses it for
    bool loads = false; // the reader's verdict
    bool usable = false;  // it loads and the viewer uses it as meant
    std::vector<Finding> findings;
    std::vector<Detail> details;
};
