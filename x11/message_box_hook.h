// The desktop's test seam in the message box, for the tests and benchmarks
// that count the viewer's boxes: while a hook is set, showMessageBox calls
// it instead of opening a window.
#pragma once

// Pass nullptr to restore the real box.
using MessageBoxHook = void (*)(const char* text, const char* title);
void setMessageBoxHook(MessageBoxHook hook);
