// Turning paths into words of a shell command line.
#pragma once

#include <list>
#include <string>

namespace wyn {

// `text` as one word of a POSIX shell that stands for exactly these bytes: left bare when it
// holds only characters no shell treats specially, else in single quotes (a single quote
// inside becomes '\''). An empty text gives ''.
std::string shell_quote(const std::string& text);

// `line` with each path appended as one quoted word, separated by single blanks; no blank in
// front when `line` is empty. What a drop of files onto the command line makes of them.
std::string append_shell_words(const std::string& line, const std::list<std::string>& paths);

}  // namespace wyn
