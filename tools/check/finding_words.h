// The words the findings of both checks share: a file that cannot be
// opened or is not a regular file, text from a file made fit for a terminal, and real numbers
// and points as a person reads them.
#pragma once

#include <string>

// Why a file could not be opened (errno), in the words of a finding:
// "missing: there is no such file", "cannot be read: it is a folder, not a
// file" or "cannot be opened: " and the system's reason.
std::string openFault(int error);

// Why a file that is not a regular file (st_mode type bits) is not read, in
// the words of a finding: "cannot be read: it is a FIFO (named pipe) ...".
std::string notRegularFault(unsigned fileType);

// The text as it can be shown on a terminal: tabs and carriage returns as
// \t and \r, other control characters and bytes that are not UTF-8 as '?'.
std::string printable(const std::string& text);

// A real number with up to six significant digits, and a point of three
// as "(x, y, z)".
std::string realText(double value);
std::string pointText(const float* p);
