// The modal message box in the page: the browser's own modal notice, which
// shows the text with one OK button and holds the page until it is
// dismissed; a test hook when one is set.
#include "message_box.h"

#include <emscripten.h>

namespace {
// The hook that stands in for the box while tests run; null for the real box.
MessageBoxHook messageBoxHook = nullptr;
}  // namespace

EM_JS(void, showBrowserNotice, (const char* text), { window.alert(UTF8ToString(text)); });

void setMessageBoxHook(MessageBoxHook hook) { messageBoxHook = hook; }

// The notice has no title of its own: the browser heads it with the page.
void showMessageBox(const char* text, const char* title) {
    if (messageBoxHook != nullptr) {
        messageBoxHook(text, title);
        return;
    }
    showBrowserNotice(text);
}
