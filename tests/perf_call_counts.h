// Counts heap allocations and file opens made while a stretch of code runs,
// and the display-list replays and vertices sent, with allocations and opens
// split by who made them: code on the main thread outside any GL or GLUT
// call (the project's own code), code inside a GL or GLUT call on the main
// thread, and other threads (the renderer's workers).
#pragma once

namespace callcounts {

struct Tally {
    long own = 0;
    long insideGl = 0;
    long otherThreads = 0;
};

// Installs the allocation hook (under AddressSanitizer) and resolves the
// interposed functions; call once, on the main thread, before counting.
void prepare();
void startCounting();
void stopCounting();
Tally allocations();
Tally fileOpens();
long listReplays();   // glCallList calls
long verticesSent();  // glVertex3f calls

}  // namespace callcounts
