/*
 * Tells help words and options apart from other words and prints a command's usage, handing back
 * the exit status the command should end with.
 */
#include "board/config/command_usage.h"

#include <cstdio>
#include <string>

namespace board {

bool IsHelpWord(std::string_view word) { return word == "--help" || word == "-h"; }

bool AsksForHelp(const std::vector<std::string>& words) {
  for (const std::string& word : words)
    if (IsHelpWord(word)) return true;
  return false;
}

bool IsOptionLike(std::string_view word) { return word.size() > 1 && word[0] == '-'; }

int PrintHelp(std::string_view usage) {
  // The precision bounds the print, since a string_view need not end in a zero byte.
  std::printf("%.*s\n", static_cast<int>(usage.size()), usage.data());
  return kExitDone;
}

int UsageError(std::string_view command, const std::string& problem, std::string_view usage,
               int status) {
  // An empty command drops its blank too, giving "velquin-board: problem".
  std::fprintf(stderr, "velquin-board%s%.*s: %s\n%.*s\n", command.empty() ? "" : " ",
               static_cast<int>(command.size()), command.data(), problem.c_str(),
               static_cast<int>(usage.size()), usage.data());
  return status;
}

}  // namespace board
