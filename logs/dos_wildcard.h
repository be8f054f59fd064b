// A DOS wildcard pattern against one file name, as the runtime's directory
// search matches them: letters without regard to case, the name's part
// after its last "." (its extension) against the pattern's own, "*" any
// run of a part, "?" one character or none once the part has ended, and a
// pattern that is "*" alone any name. A pattern without "." matches only
// names without an extension.
#pragma once

#include <string_view>

bool MatchesDosWildcard(std::string_view pattern, std::string_view name);
