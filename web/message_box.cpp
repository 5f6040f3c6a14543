// The modal message box in the page: the browser's own modal notice, which
// shows the text with one OK button and holds the page until it is
// dismissed.
#include "message_box.h"

#include <emscripten.h>

EM_JS(void, showBrowserNotice, (const char* text), { window.alert(UTF8ToString(text)); });

// The notice has no title of its own: the browser heads it with the page.
void showMessageBox(const char* text, const char*) { showBrowserNotice(text); }
