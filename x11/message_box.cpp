// The modal message box: a test hook when one is set, otherwise the X
// dialog, otherwise one line on standard error.
#include "message_box.h"
#include "message_box_hook.h"

#include "x_dialog.h"

#include <cstdio>

namespace {
// The hook that stands in for the box while tests run; null for the real box.
MessageBoxHook messageBoxHook = nullptr;
}  // namespace

void setMessageBoxHook(MessageBoxHook hook) { messageBoxHook = hook; }

void showMessageBox(const char* text, const char* title) {
    if (messageBoxHook != nullptr) {
        messageBoxHook(text, title);
        return;
    }
    if (runXDialog(text, title)) return;
    std::fprintf(stderr, "%s: %s\n", title, text);
    std::fflush(stderr);
}
