#include "pc/files.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <fstream>
#include <iterator>

#include "support/test_machine.h"

namespace {

std::string Slurp(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

TEST(DosNames, ResolvedWhateverTheCaseExactFirst) {
  ScopedTempDir dir;
  std::filesystem::create_directories(dir.path() / "Pics" / "Sub");
  dir.Write("Pics/Sub/Rabbit.Pcx", {1});
  dir.Write("a.pcx", {2});
  dir.Write("A.PCX", {3});
  const std::pair<std::string, std::string> cases[] = {
      {"PICS\\SUB\\RABBIT.PCX", "Pics/Sub/Rabbit.Pcx"},
      {"pics/sub/rabbit.pcx", "Pics/Sub/Rabbit.Pcx"},
      {"Pics\\\\Sub\\Rabbit.Pcx", "Pics/Sub/Rabbit.Pcx"},
      {"a.pcx", "a.pcx"},
      {"A.PCX", "A.PCX"},
      {"A.pcx", "A.PCX"},  // no exact match: the first in sorted order
      {"MISSING\\X.PCX", "MISSING/X.PCX"},
      {"./PICS/../A.PCX", "./Pics/../A.PCX"}};
  for (const auto& [name, path] : cases) EXPECT_EQ(ResolveDosPath(name), path) << name;
  EXPECT_EQ(ResolveDosPath((dir.path() / "PICS").string()), (dir.path() / "Pics").string());
}

TEST(DosFiles, OpenReadRefusesWhatIsNoFile) {
  ScopedTempDir dir;
  std::filesystem::create_directory(dir.path() / "D.PCX");
  ASSERT_EQ(mkfifo("F.PCX", 0600), 0);
  HostFiles files;
  int error = 0;
  EXPECT_EQ(files.OpenRead("D.PCX", error), nullptr);
  EXPECT_EQ(error, EISDIR);
  EXPECT_EQ(files.OpenRead("F.PCX", error), nullptr) << "a FIFO must not hang the open";
  EXPECT_EQ(files.OpenRead("NONE.PCX", error), nullptr);
  EXPECT_EQ(error, ENOENT);
}

TEST(DosFiles, ReadSeekSize) {
  ScopedTempDir dir;
  dir.Write("data.bin", {1, 2, 3, 4, 5});
  HostFiles files;
  int error = 0;
  std::unique_ptr<DosFile> file = files.OpenRead("DATA.BIN", error);
  ASSERT_NE(file, nullptr);
  EXPECT_EQ(file->Size(), 5);
  EXPECT_EQ(file->Seek(3), 0);
  uint8_t buffer[8] = {};
  EXPECT_EQ(file->Read(buffer, sizeof buffer), 2);
  EXPECT_EQ(buffer[0], 4);
  EXPECT_EQ(file->Read(buffer, sizeof buffer), 0);
  EXPECT_EQ(file->Close(), 0);
}

TEST(DosFiles, CreatedFileTakesItsNameOnlyWhenClosed) {
  ScopedTempDir dir;
  dir.Write("OUT.PCX", {'o', 'l', 'd'});
  HostFiles files;
  int error = 0;
  {
    std::unique_ptr<DosFile> file = files.Create("OUT.PCX", error);
    ASSERT_NE(file, nullptr);
    const uint8_t data[] = {'n', 'e', 'w'};
    EXPECT_EQ(file->Write(data, 3), 0);
    EXPECT_EQ(Slurp("OUT.PCX"), "old") << "the old file stays while the new one is written";
  }
  EXPECT_EQ(Slurp("OUT.PCX"), "old") << "abandoned: the old file is kept";
  EXPECT_EQ(dir.Entries(), std::set<std::string>{"OUT.PCX"}) << "no temporary left";

  std::unique_ptr<DosFile> file = files.Create("OUT.PCX", error);
  const uint8_t data[] = {'n', 'e', 'w'};
  ASSERT_EQ(file->Write(data, 3), 0);
  EXPECT_EQ(file->Close(), 0);
  EXPECT_EQ(Slurp("OUT.PCX"), "new");
  EXPECT_EQ(dir.Entries(), std::set<std::string>{"OUT.PCX"});
}

// The file a name finds for reading is the one it replaces, whatever the case of either; in a
// directory found the same way.
TEST(DosFiles, CreateReplacesTheFileTheNameFinds) {
  ScopedTempDir dir;
  std::filesystem::create_directory(dir.path() / "Sub");
  dir.Write("Sub/out.pcx", {'o', 'l', 'd'});
  HostFiles files;
  int error = 0;
  std::unique_ptr<DosFile> file = files.Create("SUB\\OUT.PCX", error);
  ASSERT_NE(file, nullptr);
  const uint8_t data[] = {'n', 'e', 'w'};
  ASSERT_EQ(file->Write(data, 3), 0);
  ASSERT_EQ(file->Close(), 0);
  EXPECT_EQ(Slurp(dir.path() / "Sub" / "out.pcx"), "new");
  EXPECT_FALSE(std::filesystem::exists(dir.path() / "Sub" / "OUT.PCX"));
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path() / "Sub"),
                          std::filesystem::directory_iterator()),
            1);
}

// Through a symbolic link the file it stands for is replaced, and the link stays.
TEST(DosFiles, CreateReplacesTheFileALinkStandsFor) {
  ScopedTempDir dir;
  std::filesystem::create_directory(dir.path() / "real");
  dir.Write("real/target.pcx", {'o', 'l', 'd'});
  std::filesystem::create_symlink("real/target.pcx", dir.path() / "LINK.PCX");
  HostFiles files;
  int error = 0;
  std::unique_ptr<DosFile> file = files.Create("LINK.PCX", error);
  ASSERT_NE(file, nullptr);
  const uint8_t data[] = {'n', 'e', 'w'};
  ASSERT_EQ(file->Write(data, 3), 0);
  ASSERT_EQ(file->Close(), 0);
  EXPECT_TRUE(std::filesystem::is_symlink(dir.path() / "LINK.PCX"));
  EXPECT_EQ(Slurp(dir.path() / "real" / "target.pcx"), "new");
  EXPECT_EQ(dir.Entries(), (std::set<std::string>{"LINK.PCX", "real"}));
}

TEST(DosFiles, CreateRefusals) {
  ScopedTempDir dir;
  dir.Write("RO.PCX", {'k'});
  chmod("RO.PCX", 0444);
  std::filesystem::create_directory(dir.path() / "Sub");
  HostFiles files;
  int error = 0;
  EXPECT_EQ(files.Create("NODIR\\OUT.PCX", error), nullptr);
  EXPECT_EQ(error, ENOENT);
  if (geteuid() != 0) {
    EXPECT_EQ(files.Create("RO.PCX", error), nullptr);
    EXPECT_EQ(error, EACCES);
  }
  EXPECT_EQ(files.Create("Sub", error), nullptr);
  EXPECT_EQ(error, EISDIR);
  // A directory part is found whatever its case; the new file keeps the name as given.
  std::unique_ptr<DosFile> file = files.Create("SUB\\NEW.PCX", error);
  ASSERT_NE(file, nullptr);
  EXPECT_EQ(file->Close(), 0);
  EXPECT_TRUE(std::filesystem::exists(dir.path() / "Sub" / "NEW.PCX"));
}

TEST(DosFiles, ExistsWhateverTheCase) {
  ScopedTempDir dir;
  dir.Write("kal00000.pcx", {});
  HostFiles files;
  EXPECT_TRUE(files.Exists("KAL00000.PCX"));
  EXPECT_FALSE(files.Exists("KAL00001.PCX"));
}

// Blocks read across the read buffer's end, and seeks back into it, beyond it and past the end
// of the file, give the file's own bytes, as reads of the file itself would.
TEST(DosFiles, BlocksAndSeeksAcrossTheReadBuffer) {
  ScopedTempDir dir;
  std::vector<uint8_t> bytes(150000);
  for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<uint8_t>(i * 7 + i / 251);
  dir.Write("BIG.PCX", bytes);
  HostFiles files;
  int error = 0;
  std::unique_ptr<DosFile> file = files.OpenRead("BIG.PCX", error);
  ASSERT_NE(file, nullptr);
  struct Step {
    uint64_t seek;
    size_t size;
  };
  const Step steps[] = {{149231, 769}, {0, 128},        {129, 2047},  {65001, 2048},
                        {1001, 3000},  {140001, 20000}, {149999, 10}, {200000, 10}};
  for (const Step& step : steps) {
    ASSERT_EQ(file->Seek(step.seek), 0);
    std::vector<uint8_t> block(step.size, 0xEE);
    size_t expected = step.seek >= bytes.size() ? 0 : std::min(step.size, bytes.size() - step.seek);
    ASSERT_EQ(file->Read(block.data(), block.size()), static_cast<long>(expected)) << step.seek;
    EXPECT_TRUE(std::equal(block.begin(), block.begin() + expected, bytes.begin() + step.seek))
        << "at " << step.seek;
  }
  // Sequential blocks from the header on read the whole data once.
  ASSERT_EQ(file->Seek(128), 0);
  std::vector<uint8_t> all(128);
  std::copy_n(bytes.begin(), 128, all.begin());
  uint8_t block[2048];
  long count;
  while ((count = file->Read(block, sizeof block)) > 0) all.insert(all.end(), block, block + count);
  EXPECT_EQ(all, bytes);
  EXPECT_EQ(file->Close(), 0);
}

// A created file's rows, gathered and written in large pieces, come out whole and in order.
TEST(DosFiles, CreatedFileKeepsEveryRowInOrder) {
  ScopedTempDir dir;
  HostFiles files;
  int error = 0;
  std::unique_ptr<DosFile> file = files.Create("ROWS.PCX", error);
  ASSERT_NE(file, nullptr);
  std::vector<uint8_t> expected;
  for (int row = 0; row < 400; ++row) {
    std::vector<uint8_t> coded(static_cast<size_t>(row * 37 % 3000), static_cast<uint8_t>(row));
    ASSERT_EQ(file->Write(coded.data(), coded.size()), 0);
    expected.insert(expected.end(), coded.begin(), coded.end());
  }
  std::vector<uint8_t> large(100000, 0x42);  // larger than anything gathered
  ASSERT_EQ(file->Write(large.data(), large.size()), 0);
  expected.insert(expected.end(), large.begin(), large.end());
  EXPECT_EQ(file->Size(), static_cast<int64_t>(expected.size()));
  ASSERT_EQ(file->Close(), 0);
  EXPECT_EQ(dir.Read("ROWS.PCX"), expected);
}

}  // namespace
