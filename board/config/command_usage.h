// How every command of velquin-board answers its command line: --help (or
// -h) prints the command's usage to stdout with status 0; a command line
// the command cannot take is a usage error, one line saying what is wrong
// and the command's usage on stderr with status 2 (1 for `call` and `demo`,
// whose 2 is the caller's hang-up); status 1 stays for a
// board that cannot do what was asked (a missing file, a damaged base, a
// set-up fault). A word that starts with '-' is never taken as a path, a
// user or a caller's name: `demo --help` is help, `check --verbose` a usage
// error; only a text (a board's name, a subject) may start with one.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace board {

inline constexpr int kExitDone = 0;
inline constexpr int kExitFailed = 1;
inline constexpr int kExitUsage = 2;

// True for --help and -h.
bool IsHelpWord(std::string_view word);

// True when one of the words asks for help.
bool AsksForHelp(const std::vector<std::string>& words);

// True for a word that looks like an option: it starts with '-' and is
// more than "-" alone.
bool IsOptionLike(std::string_view word);

// Prints usage (its lines, without a trailing newline) to stdout; returns 0.
int PrintHelp(std::string_view usage);

// Prints "velquin-board COMMAND: problem" and the usage to stderr; returns
// status, 2 unless the command gives 2 a meaning of its own (a call's 2 is
// the caller's hang-up, which a service counts as an ordinary end: its
// usage errors are set-up errors, 1, so that a wrong unit shows as failed).
int UsageError(std::string_view command, const std::string& problem, std::string_view usage,
               int status = kExitUsage);

}  // namespace board
