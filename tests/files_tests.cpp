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

std::vector<std::string> Entries(const std::filesystem::path& directory) {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(directory)) {
    names.push_back(entry.path().filename().string());
  }
  std::sort(names.begin(), names.end());
  return names;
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
  EXPECT_EQ(Entries(dir.path()), std::vector<std::string>{"OUT.PCX"}) << "no temporary left";

  std::unique_ptr<DosFile> file = files.Create("OUT.PCX", error);
  const uint8_t data[] = {'n', 'e', 'w'};
  ASSERT_EQ(file->Write(data, 3), 0);
  EXPECT_EQ(file->Close(), 0);
  EXPECT_EQ(Slurp("OUT.PCX"), "new");
  EXPECT_EQ(Entries(dir.path()), std::vector<std::string>{"OUT.PCX"});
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

}  // namespace
