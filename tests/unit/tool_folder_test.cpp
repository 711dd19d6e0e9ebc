/*
 * Checks which folders are candidates for holding the four tools, and in what order, then which
 * one is chosen. The fixture fills folders below a scratch directory with stub scripts, and the
 * tests pass their paths to findToolFolder, which must return the first usable one or throw a
 * RunFailure.
 */
#include <gtest/gtest.h>

#include <filesystem>

#include "chain/tool_folder.h"
#include "common/run_failure.h"
#include "files.h"

namespace vowelstart {
namespace {

namespace fs = std::filesystem;

TEST(ToolFolderCandidates, InstalledLayoutThenOwnFolderThenCurrentFolder) {
  EXPECT_EQ(toolFolderCandidates(std::string("/opt/v/bin")),
            (std::vector<std::string>{"/opt/v/bin/../libexec/vowelstart", "/opt/v/bin", "."}));
  // Without an own folder, both paths derived from it drop out and only the current folder is
  // left.
  EXPECT_EQ(toolFolderCandidates(std::nullopt), (std::vector<std::string>{"."}));
}

class FindToolFolderTest : public ::testing::Test {
 protected:
  // A folder holding the named tools, executable unless said otherwise.
  std::string folder(const std::string& name, const std::vector<std::string>& tools,
                     bool executable = true) {
    const fs::path dir = root_ / name;
    fs::create_directories(dir);
    for (const std::string& tool : tools) {
      test_support::writeFile(dir / tool, "#!/bin/sh\n");
      // Replaces the whole mode, so owner_read leaves a file that exists but has no execute bit.
      fs::permissions(dir / tool, executable ? fs::perms::owner_all : fs::perms::owner_read);
    }
    return dir.string();
  }

  test_support::ScratchDir scratch_;
  // Initialized from scratch_, so it must stay declared after it.
  const fs::path root_ = scratch_.path();
};

TEST_F(FindToolFolderTest, TakesTheFirstFolderThatHoldsAllFourRunnableTools) {
  const std::string missingOne = folder("three", {"wavdump", "frame", "window"});
  const std::string notRunnable = folder("plain", {"wavdump", "frame", "window", "mfcc"}, false);
  const std::string complete = folder("all", {"wavdump", "frame", "window", "mfcc"});
  const std::string alsoComplete = folder("later", {"wavdump", "frame", "window", "mfcc"});
  // A folder named like a tool does not count as one.
  const std::string folders = folder("folders", {"wavdump", "frame", "window"});
  // Directories normally carry execute bits, so a check of permissions alone would accept this
  // one.
  fs::create_directories(fs::path(folders) / "mfcc");
  // The three unusable folders come first and a second complete one last, so neither taking the
  // first entry nor the last match passes.
  EXPECT_EQ(findToolFolder({missingOne, notRunnable, folders, complete, alsoComplete}), complete);
}

TEST_F(FindToolFolderTest, NamesEveryFolderTriedWhenNoneHoldsThem) {
  const std::string empty = folder("empty", {});
  try {
    // One folder exists but is empty, the other was never created; the message must list both, in
    // this order.
    findToolFolder({empty, (root_ / "absent").string()});
    ADD_FAILURE() << "no failure";
  } catch (const RunFailure& failure) {
    EXPECT_EQ(std::string(failure.what()),
              "findToolFolder(): no folder holds wavdump, frame, window and mfcc (tried " + empty +
                  ", " + (root_ / "absent").string() + "); give their folder with -d");
  }
}

}  // namespace
}  // namespace vowelstart
