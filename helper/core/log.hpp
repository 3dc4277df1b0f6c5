// The console log every part of the helper reports through, and the fatal start-up exit.
#pragma once
#include <string_view>

namespace ravik {

// One line on standard output: local time as HH:MM:SS, a space, the text. Never fails visibly.
void log(std::string_view text);
// Prompts "Weiter mit der Eingabetaste …" and waits for one line (or the end of input).
void waitEnter();
// Logs the text, waits for Enter and ends the process with status 1.
[[noreturn]] void fail(std::string_view text);

}  // namespace ravik
