// The name a reply packet from stdin takes: that of the one reply file its
// ZIP archive holds, read from the archive's directory; nothing for an
// archive that does not tell it plainly.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "board/programs/reply_packet_name.h"
#include "tests/harness/scratch_test.h"

namespace {

class ReplyPacketName : public harness::ScratchTest {
 protected:
  // A ZIP archive made by zip of files with these names (paths kept).
  std::string Zip(const std::vector<std::string>& names) {
    std::string list;
    for (const std::string& name : names) {
      Write("in/" + name, "reply blocks of " + name);
      list += " './" + name + "'";
    }
    std::system(("rm -f " + dir_ + "out.zip; cd " + dir_ + "in && zip -q " + dir_ + "out.zip" + list).c_str());
    std::system(("rm -rf " + dir_ + "in").c_str());
    return Read("out.zip");
  }
};

TEST_F(ReplyPacketName, IsThatOfTheOneReplyFileTheArchiveHolds) {
  struct Case {
    std::vector<std::string> names;
    const char* expected;
  };
  const Case cases[] = {
      {{"VQDE2.MSG"}, "VQDE2.REP"},
      {{"VQDE1.MSG", "TODOOR.EXT"}, "VQDE1.REP"},
      {{"TODOOR.EXT", "harb7.msg"}, "harb7.REP"},
      {{"A.MSG", "B.MSG"}, ""},                 // which one is the packet's cannot be told
      {{"TODOOR.EXT"}, ""},
      {{"sub/X.MSG"}, ""},                      // not at the top: no plain name
      {{"TOOLONGNAME.MSG"}, ""},                // no DOS name
      {{"-o.MSG"}, ""},                         // a switch to the unpacking program
  };
  for (const Case& c : cases) {
    std::string archive = Zip(c.names);
    ASSERT_EQ(archive.substr(0, 2), "PK") << c.names.front();
    EXPECT_EQ(board::ReplyPacketNameOf(archive), c.expected) << c.names.front();
  }
}

TEST_F(ReplyPacketName, NoneForWhatIsNoWholeZipArchive) {
  std::string archive = Zip({"VQDE2.MSG"});
  EXPECT_EQ(board::ReplyPacketNameOf(archive.substr(0, archive.size() - 10)), "") << "its end cut off";
  EXPECT_EQ(board::ReplyPacketNameOf(archive.substr(0, 40) + archive.substr(archive.size() - 22)), "")
      << "its directory cut out";
  EXPECT_EQ(board::ReplyPacketNameOf(std::string("\x60\xea") + std::string(200, 'x')), "") << "an ARJ archive";
  EXPECT_EQ(board::ReplyPacketNameOf(""), "");
}

TEST(ReplyPacketNames, ArePlainDosNamesOfAPacket) {
  for (const char* plain : {"VQDE2.REP", "vqde2.rep", "A_B-1$.Rep"}) EXPECT_TRUE(board::IsPlainReplyPacketName(plain)) << plain;
  for (const char* other : {"VQDE2.MSG", ".REP", "NINECHARS.REP", "-X.REP", "A B.REP", "../X.REP", "X.REP.ZIP"})
    EXPECT_FALSE(board::IsPlainReplyPacketName(other)) << other;
}

}  // namespace
