// What one reply upload can make the board do. A caller's reader writes a
// few packets of a few hundred replies, one area change per area it
// changes; the bounds below lie far beyond that, so that no real upload
// meets them and no small crafted one keeps a node busy or fills the
// activity log. Whatever passes a bound is left out with one line on the
// screen and in the board's log.
#pragma once

#include <cstdint>
#include <string>
#include <unordered_set>

// Packets of one upload that are handled; those past it stay unposted.
inline constexpr size_t kMostPacketsPerUpload = 16;
// Messages read from one reply file; the rest of the file is not read.
inline constexpr long kMostMessagesPerPacket = 10000;
// Text blocks of one message (1 MiB of text): a longer message is not
// posted, and its blocks are passed over to the next message.
inline constexpr long kMostTextBlocks = 8192;
// Lines read from one TODOOR.EXT; the rest of the file is not read.
inline constexpr int kMostAreaChangeLines = 16384;

// Tells the caller and the board's log what an upload left out: a line
// "<what> !" on the screen, and "Upload Mail: <what>" in the log.
void ReportLeftOut(const std::string& what);

// The areas whose selection an upload has changed: each area changes at
// most once in one upload, by the first of its TODOOR.EXT lines and control
// messages; later ones for the same area are counted, and the count is told
// in one line at the end.
class AreaChangesOfUpload {
 public:
  // True the first time an area is asked for; false, and counted, after.
  bool First(unsigned area);
  // The one line for the changes left out, when there were any.
  void ReportRepeats() const;

 private:
  std::unordered_set<unsigned> changed_;
  unsigned long repeats_ = 0;
};
