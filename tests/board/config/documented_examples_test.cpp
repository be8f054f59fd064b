// The examples the docs give a sysop work as they stand: each one is read
// straight out of its page.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "board/config/board_config.h"
#include "board/config/door_settings.h"
#include "board/config/ini_file.h"
#include "tests/harness/scratch_test.h"

namespace {

// Reads example blocks out of the documentation pages under VELQUIN_SOURCE_DIR and feeds them to
// the real config readers, so a page and the code cannot drift apart unnoticed. Page() fetches the
// text, BlockAfter() cuts out the block, and the tests write it to the scratch directory and load
// it. A page or heading that is not found gives an empty string and no error, so the tests also
// check that the example has content.
std::string Page(const std::string& name) {
  std::ifstream in(std::string(VELQUIN_SOURCE_DIR) + "/" + name);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// The first code block after a heading of the page.
std::string BlockAfter(const std::string& page, const std::string& heading) {
  // The line breaks on both sides make the heading match a whole line, so "## Example" does not
  // match a longer heading that begins the same way.
  size_t at = page.find("\n" + heading + "\n");
  if (at == std::string::npos) return "";
  size_t start = page.find("```\n", at);
  if (start == std::string::npos) return "";
  start += 4;
  // If no closing fence follows, the count is far larger than the rest of the page and substr
  // stops at its end.
  return page.substr(start, page.find("```", start) - start);
}

class DocumentedExamples : public harness::ScratchTest {
 protected:
  bool LoadBoardCfg(const std::string& text, board::BoardConfig& config, std::string& error) {
    Write("board.cfg", text);
    return board::LoadBoardConfig(dir_ + "board.cfg", config, error);
  }
};

TEST_F(DocumentedExamples, TheBoardCfgInShortLoadsWithItsCommentsLeftOut) {
  const std::string example = BlockAfter(Page("docs/board-config.md"), "## In short");
  ASSERT_NE(example.find("[board]"), std::string::npos) << example;
  board::BoardConfig config;
  std::string error;
  ASSERT_TRUE(LoadBoardCfg(example, config, error)) << error;
  EXPECT_EQ(config.moduleDirectory, dir_ + "module/");
  EXPECT_EQ(config.networkAddress, "2:280/464");
  ASSERT_EQ(config.areas.size(), 1u);
  EXPECT_EQ(config.areas[0].qwkTag, "GENERAL");
  EXPECT_EQ(config.areas[0].accessLevel, 10);
  // Flags A and B, bits 0 and 1, make 3.
  EXPECT_EQ(config.areas[0].accessFlags, 3u);
  EXPECT_EQ(config.areas[0].basePath, dir_ + "msgbase/general");
}

TEST_F(DocumentedExamples, TheBoardCfgPagesExampleLoads) {
  const std::string example = BlockAfter(Page("docs/board-config.md"), "## Example");
  ASSERT_NE(example.find("[board]"), std::string::npos);
  board::BoardConfig config;
  std::string error;
  ASSERT_TRUE(LoadBoardCfg(example, config, error)) << error;
  EXPECT_EQ(config.areas.size(), 3u);
}

TEST_F(DocumentedExamples, TheVelquinIniPageTellsEveryKeyAndItsExampleHoldsOnlyKeysTheDoorReads) {
  const std::string page = Page("docs/velquin-ini.md");
  for (const board::DoorSetting& setting : board::DoorSettings()) {
    std::string key = setting.key;
    // Numbered keys are listed as a pattern with %d, and the page is searched for the one numbered
    // 1.
    if (size_t mark = key.find("%d"); mark != std::string::npos) key.replace(mark, 2, "1");
    EXPECT_NE(page.find("| `" + key + "`"), std::string::npos) << key;
  }
  Write("VELQUIN.INI", BlockAfter(page, "## An example"));
  std::vector<board::IniLine> lines;
  ASSERT_TRUE(board::ReadIniLines(dir_ + "VELQUIN.INI", lines));
  // An empty block would let the loop below pass without checking a key, so a fair number of lines
  // is required first.
  EXPECT_GE(lines.size(), 10u);
  for (const board::IniLine& line : lines) EXPECT_NE(board::FindDoorSetting(line.key), nullptr) << line.key;
}

}  // namespace
