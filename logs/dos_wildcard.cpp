#include "logs/dos_wildcard.h"

namespace {

char Lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

// One part of a pattern against one part of a name. Names are short, and the
// door's patterns have a star or none: trying each run for a star is cheap.
bool PartMatches(std::string_view pattern, std::string_view name) {
  while (!pattern.empty()) {
    const char p = pattern.front();
    pattern.remove_prefix(1);
    if (p == '*') {
      for (size_t skip = 0; skip <= name.size(); ++skip)
        if (PartMatches(pattern, name.substr(skip))) return true;
      return false;
    }
    if (name.empty()) {
      if (p != '?') return false;
      continue;  // "?" past the part's end matches nothing
    }
    if (p != '?' && Lower(p) != Lower(name.front())) return false;
    name.remove_prefix(1);
  }
  return name.empty();
}

void Split(std::string_view text, std::string_view& base, std::string_view& extension) {
  size_t dot = text.rfind('.');
  base = dot == std::string_view::npos ? text : text.substr(0, dot);
  extension = dot == std::string_view::npos ? std::string_view() : text.substr(dot + 1);
}

}  // namespace

bool MatchesDosWildcard(std::string_view pattern, std::string_view name) {
  if (!pattern.empty() && pattern.find_first_not_of('*') == std::string_view::npos) return true;
  std::string_view patternBase, patternExtension, nameBase, nameExtension;
  Split(pattern, patternBase, patternExtension);
  Split(name, nameBase, nameExtension);
  return PartMatches(patternBase, nameBase) && PartMatches(patternExtension, nameExtension);
}
