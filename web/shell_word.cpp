// The page's command lines quoted as velunda-tool quotes the paths it
// names: one set of characters that need no quotes, shell_words.h's.
#include "page.h"

#include "shell_words.h"

#include <emscripten.h>

#include <string>

namespace {
// The word the last call handed back, kept until the next call.
std::string word;
}  // namespace

extern "C" EMSCRIPTEN_KEEPALIVE const char* webShellWord(const char* text) {
    word = shellWord(text);
    return word.c_str();
}
