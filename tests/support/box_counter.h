// Counts the error boxes the code under test asks for, in place of showing
// them: while counting, showMessageBox records each box here and returns at
// once. Header only, so every test program and the fuzz harnesses can use
// it whatever they link.
#pragma once

#include "message_box_hook.h"

#include <string>

namespace testsupport {

// The boxes asked for since counting last began.
struct BoxTally {
    int count = 0;
    std::string lastText, lastTitle;
    // When set, called after each box is counted: for a test that looks at
    // what the code holds at the moment a box comes up.
    void (*onBox)() = nullptr;
};
inline BoxTally boxes;

inline void recordBox(const char* text, const char* title) {
    ++boxes.count;
    boxes.lastText = text;
    boxes.lastTitle = title;
    if (boxes.onBox != nullptr) boxes.onBox();
}

// Starts counting from none (again, if already counting).
inline void countBoxes(void (*onBox)() = nullptr) {
    boxes = BoxTally();
    boxes.onBox = onBox;
    setMessageBoxHook(recordBox);
}

// Real boxes again.
inline void stopCountingBoxes() { setMessageBoxHook(nullptr); }

}  // namespace testsupport
