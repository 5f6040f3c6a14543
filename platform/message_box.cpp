// placeholder until the dialog lands
#include "platform/message_box.h"
#include <cstdio>
void showMessageBox(const char* text, const char* title) { std::fprintf(stderr, "%s: %s\n", title, text); }
void setMessageBoxHook(MessageBoxHook) {}
