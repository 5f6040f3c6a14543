// Paths as shell words (shell_words.h).
#include "shell_words.h"

std::string shellWord(const std::string& text) {
    // Empty text is quoted too; bare, it would vanish as a word.
    if (!text.empty() && text.find_first_not_of("abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789/._-+,:@%=") ==
                             std::string::npos)
        return text;
    std::string quoted = "'";
    // Nothing can be escaped inside single quotes, so close, escape, reopen: it's becomes
    // 'it'\''s'.
    for (char c : text) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return quoted + "'";
}

std::string cdCommand(const std::string& folder) {
    // Quotes alone would still leave -x an option to cd.
    return std::string("cd ") + (!folder.empty() && folder[0] == '-' ? "-- " : "") + shellWord(folder);
}
