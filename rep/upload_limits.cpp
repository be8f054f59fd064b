/*
 * Words and sends the notices for work an upload left out, and counts repeated area changes.
 */
#include "rep/upload_limits.h"

#include <cstdio>

#include "host/host.h"

void ReportLeftOut(const std::string& what) {
  HostPrintf("\n\x11 *\x07 %s !", what.c_str());
  HostLog(0, ("Upload Mail: " + what).c_str());
}

bool AreaChangesOfUpload::First(unsigned area) {
  // insert reports false for an area already held: 5, 5, 7, 5 leaves repeats_ at 2.
  if (changed_.insert(area).second) return true;
  ++repeats_;
  return false;
}

void AreaChangesOfUpload::ReportRepeats() const {
  if (repeats_ == 0) return;
  char what[96];
  std::snprintf(what, sizeof what, "%lu more area change%s left out, one change per area in an upload",
                repeats_, repeats_ == 1 ? "" : "s");
  ReportLeftOut(what);
}
