#include "pc/files.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <cstring>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>

#include "pc/ending_signals.h"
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
  HostFiles files;
  for (const auto& [name, path] : cases) EXPECT_EQ(files.ResolvePath(name), path) << name;
  EXPECT_EQ(files.ResolvePath((dir.path() / "PICS").string()), (dir.path() / "Pics").string());
}

// A lookup kept from an earlier scan must not outlive a change of its directory: each change
// comes right after a lookup (often in the same tick of the clock that stamps the directory), or
// after the directory's times were set far back, as a directory untouched for long has them.
TEST(DosNames, EachChangeOfTheDirectoryIsSeenByTheNextLookup) {
  ScopedTempDir dir;
  dir.Write("tex.pcx", {1});
  struct Change {
    std::function<void()> make;
    std::string found;  // what TEX.PCX then resolves to
  };
  const Change changes[] = {
      {[] {}, "tex.pcx"},
      {[] { std::filesystem::rename("tex.pcx", "Tex.pcx"); }, "Tex.pcx"},
      {[&dir] { dir.Write("TEx.pcx", {2}); }, "TEx.pcx"},  // sorts before Tex.pcx
      {[] { std::filesystem::remove("TEx.pcx"); }, "Tex.pcx"},
      {[] { std::filesystem::remove("Tex.pcx"); }, "TEX.PCX"},
      {[&dir] { dir.Write("tEX.PCX", {3}); }, "tEX.PCX"},
  };
  for (bool timesSetBack : {false, true}) {
    HostFiles files;
    for (const Change& change : changes) {
      if (timesSetBack) {
        const timespec longAgo[2] = {{1000000000, 0}, {1000000000, 0}};
        ASSERT_EQ(utimensat(AT_FDCWD, ".", longAgo, 0), 0);
        files.ResolvePath("TEX.PCX");  // kept: the directory's times are long past
      }
      change.make();
      EXPECT_EQ(files.ResolvePath("TEX.PCX"), change.found) << "times set back: " << timesSetBack;
      EXPECT_EQ(files.ResolvePath(dir.path().string() + "/TEX.PCX"),
                dir.path().string() + "/" + change.found);
    }
    std::filesystem::remove("tEX.PCX");
    dir.Write("tex.pcx", {1});
  }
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

// A symbolic link under the name is itself replaced, by a regular file of the new bytes; what it
// pointed at stays as it was, so that a link planted under a name cannot lead the file onto
// another one. A link to a directory is refused as the directory is.
TEST(DosFiles, CreateReplacesALinkItselfAndLeavesWhatItPointsAt) {
  struct LinkCase {
    std::string name;
    std::string pointsAt;
    int error;  // 0: the link is replaced
  };
  const LinkCase cases[] = {
      {"to a file", "real/target.pcx", 0},
      {"to a file in another case", "real/target.pcx", 0},
      {"to nothing", "real/missing.pcx", 0},
      {"to a file through /proc", "/proc/self/cwd/real/target.pcx", 0},
      {"to a directory", "real", EISDIR},
  };
  for (const LinkCase& c : cases) {
    SCOPED_TRACE(c.name);
    ScopedTempDir dir;
    std::filesystem::create_directory(dir.path() / "real");
    dir.Write("real/target.pcx", {'o', 'l', 'd'});
    chmod("real/target.pcx", 0640);
    std::filesystem::create_symlink(c.pointsAt, dir.path() / "link.pcx");
    HostFiles files;
    int error = 0;
    std::unique_ptr<DosFile> file =
        files.Create(c.name.ends_with("case") ? "LINK.PCX" : "link.pcx", error);
    if (c.error != 0) {
      EXPECT_EQ(file, nullptr);
      EXPECT_EQ(error, c.error);
    } else {
      ASSERT_NE(file, nullptr);
      const uint8_t data[] = {'n', 'e', 'w'};
      ASSERT_EQ(file->Write(data, 3), 0);
      ASSERT_EQ(file->Close(), 0);
      EXPECT_TRUE(std::filesystem::is_regular_file(
          std::filesystem::symlink_status(dir.path() / "link.pcx")));
      EXPECT_EQ(Slurp(dir.path() / "link.pcx"), "new");
    }
    EXPECT_EQ(Slurp(dir.path() / "real" / "target.pcx"), "old");
    EXPECT_EQ(std::filesystem::status(dir.path() / "real" / "target.pcx").permissions(),
              std::filesystem::perms(0640));
    EXPECT_EQ(dir.Entries(), (std::set<std::string>{"link.pcx", "real"}));
  }
}

// Closed as new, a file takes its name only where no entry holds that name, in any case the
// entry is and whatever it is; it may then try another name, its bytes whole.
TEST(DosFiles, CloseAsNewNeverReplacesAndMayTryAnotherName) {
  ScopedTempDir dir;
  dir.Write("KAL00000.PCX", {'k'});
  std::filesystem::create_symlink("nowhere", dir.path() / "KAL00001.PCX");
  std::filesystem::create_directory(dir.path() / "KAL00002.PCX");
  HostFiles files;
  int error = 0;
  std::unique_ptr<DosFile> file = files.Create("KAL00000.PCX", error);
  ASSERT_NE(file, nullptr);
  const uint8_t data[] = {'n', 'e', 'w'};
  ASSERT_EQ(file->Write(data, 3), 0);
  for (const char* taken : {"KAL00000.PCX", "KAL00001.PCX", "KAL00002.PCX"}) {
    EXPECT_EQ(file->CloseAsNew(taken), EEXIST) << taken;
  }
  EXPECT_EQ(file->CloseAsNew("KAL00003.PCX"), 0);
  EXPECT_EQ(Slurp(dir.path() / "KAL00003.PCX"), "new");
  EXPECT_EQ(Slurp(dir.path() / "KAL00000.PCX"), "k");
  EXPECT_TRUE(std::filesystem::is_symlink(dir.path() / "KAL00001.PCX"));
  file.reset();
  EXPECT_EQ(dir.Entries(),
            (std::set<std::string>{"KAL00000.PCX", "KAL00001.PCX", "KAL00002.PCX", "KAL00003.PCX"}))
      << "no temporary file is left";
  // A file that was never closed under a name leaves nothing.
  file = files.Create("KAL00004.PCX", error);
  ASSERT_NE(file, nullptr);
  EXPECT_EQ(file->CloseAsNew("KAL00000.PCX"), EEXIST);
  file.reset();
  EXPECT_EQ(dir.Entries().size(), 4u);
  // A file opened for reading takes no name.
  std::unique_ptr<DosFile> read = files.OpenRead("KAL00000.PCX", error);
  ASSERT_NE(read, nullptr);
  EXPECT_EQ(read->CloseAsNew("KAL00009.PCX"), EBADF);
}

// Two files finished at the same time under one name: one takes it, the other is told, and each
// keeps its own bytes.
TEST(DosFiles, TwoFilesClosedAsNewUnderOneNameNeverShareIt) {
  ScopedTempDir dir;
  HostFiles files;
  int error = 0;
  std::unique_ptr<DosFile> first = files.Create("KAL00000.PCX", error);
  std::unique_ptr<DosFile> second = files.Create("KAL00000.PCX", error);
  ASSERT_NE(first, nullptr);
  ASSERT_NE(second, nullptr);
  ASSERT_EQ(first->Write(reinterpret_cast<const uint8_t*>("one"), 3), 0);
  ASSERT_EQ(second->Write(reinterpret_cast<const uint8_t*>("two"), 3), 0);
  EXPECT_EQ(first->CloseAsNew("KAL00000.PCX"), 0);
  EXPECT_EQ(second->CloseAsNew("KAL00000.PCX"), EEXIST);
  EXPECT_EQ(second->CloseAsNew("KAL00001.PCX"), 0);
  EXPECT_EQ(Slurp(dir.path() / "KAL00000.PCX"), "one");
  EXPECT_EQ(Slurp(dir.path() / "KAL00001.PCX"), "two");
  EXPECT_EQ(dir.Entries(), (std::set<std::string>{"KAL00000.PCX", "KAL00001.PCX"}));
}

// In a directory others may write to (world-writable or sticky, as /tmp), a name to create is
// matched in another case only by the user's own entry, and only when that is the one match;
// elsewhere, and for reading, any case matches as before.
TEST(DosFiles, InADirectoryOthersWriteToACreatedNameMatchesOnlyTheUsersOwnEntry) {
  struct SharedCase {
    std::string name;
    mode_t mode;
    std::vector<std::string> entries;  // made by this user
    bool othersEntry;                  // out.pcx belongs to another user (as root only)
    std::string written;               // the entry that gets the new bytes
  };
  const SharedCase cases[] = {
      {"sticky, the user's own entry", 01777, {"out.pcx"}, false, "out.pcx"},
      {"world-writable, the user's own entry", 0777, {"out.pcx"}, false, "out.pcx"},
      {"sticky, two entries of the user's", 01777, {"out.pcx", "Out.pcx"}, false, "OUT.PCX"},
      {"sticky, another user's entry", 01777, {"out.pcx"}, true, "OUT.PCX"},
      {"private, another user's entry", 0755, {"out.pcx"}, true, "out.pcx"},
      {"private, two entries", 0755, {"out.pcx", "Out.pcx"}, false, "Out.pcx"},
  };
  for (const SharedCase& c : cases) {
    SCOPED_TRACE(c.name);
    if (c.othersEntry && geteuid() != 0) continue;  // only root can give a file away
    ScopedTempDir dir;
    std::filesystem::create_directory(dir.path() / "shared");
    for (const std::string& entry : c.entries) dir.Write("shared/" + entry, {'o', 'l', 'd'});
    if (c.othersEntry) {
      ASSERT_EQ(chown("shared/out.pcx", 65534, 65534), 0);
    }
    ASSERT_EQ(chmod("shared", c.mode), 0);
    HostFiles files;
    EXPECT_EQ(files.ResolvePath("SHARED/OUT.PCX"),
              "shared/" + *std::min_element(c.entries.begin(), c.entries.end()))
        << "reading finds any case";
    int error = 0;
    std::unique_ptr<DosFile> file = files.Create("SHARED/OUT.PCX", error);
    ASSERT_NE(file, nullptr) << std::strerror(error);
    ASSERT_EQ(file->Write(reinterpret_cast<const uint8_t*>("new"), 3), 0);
    ASSERT_EQ(file->Close(), 0);
    EXPECT_EQ(Slurp(dir.path() / "shared" / c.written), "new");
    for (const std::string& entry : c.entries) {
      if (entry != c.written) {
        EXPECT_EQ(Slurp(dir.path() / "shared" / entry), "old") << entry;
      }
    }
  }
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

// A socket at `name` in the current directory; false when none can be made.
bool MakeSocket(const char* name) {
  int fd = socket(AF_UNIX, SOCK_STREAM, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  std::strncpy(address.sun_path, name, sizeof address.sun_path - 1);
  bool made = bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
  close(fd);
  return made;
}

std::string KindOf(const std::string& name) {
  struct stat info;
  if (lstat(name.c_str(), &info) != 0) return "missing";
  if (S_ISLNK(info.st_mode)) return "link";
  if (S_ISCHR(info.st_mode)) return "device";
  if (S_ISFIFO(info.st_mode)) return "fifo";
  if (S_ISSOCK(info.st_mode)) return "socket";
  return "other";
}

// The rename would put a regular file in the place of a device, a FIFO or a socket: each, by its
// name in any case or through a symbolic link, is refused as a name that is taken, and stays.
TEST(DosFiles, CreateRefusesToReplaceWhatIsNoRegularFile) {
  ScopedTempDir dir;
  ASSERT_EQ(mkfifo("fifo.pcx", 0600), 0);
  ASSERT_TRUE(MakeSocket("SOCKET.PCX"));
  std::filesystem::create_symlink("fifo.pcx", "LINK.PCX");
  std::vector<std::string> names = {"FIFO.PCX", "fifo.pcx", "SOCKET.PCX", "LINK.PCX"};
  // Only root makes device nodes, in a user namespace not even root.
  if (mknod("DEV.PCX", S_IFCHR | 0666, makedev(1, 3)) == 0) {
    std::filesystem::create_symlink("DEV.PCX", "DEVLINK.PCX");
    names.insert(names.end(), {"DEV.PCX", "DEVLINK.PCX"});
  } else {
    std::cout << "no device node made (" << std::strerror(errno) << "): devices not tried\n";
  }
  std::set<std::string> before = dir.Entries();
  std::map<std::string, std::string> kinds;
  for (const std::string& entry : before) kinds[entry] = KindOf(entry);
  HostFiles files;
  for (const std::string& name : names) {
    int error = 0;
    std::unique_ptr<DosFile> file = files.Create(name, error);
    EXPECT_EQ(file, nullptr) << name;
    EXPECT_EQ(error, EEXIST) << name;
    if (file != nullptr) file->Close();
  }
  EXPECT_EQ(dir.Entries(), before);
  for (const auto& [entry, kind] : kinds) EXPECT_EQ(KindOf(entry), kind) << entry;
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

// --- A signal while a created file is open ------------------------------------------------------

// How a child process that was sending a signal while its created file was open ended.
struct SignalEnd {
  int status;
  std::set<std::string> entries;
};

// In a child process: `before` sets up the signal's earlier action, a file is created under
// OUT.PCX (where an older file lies) and written, and the signal is raised while it is open.
SignalEnd RaiseWhileCreatedFileIsOpen(int signal, const std::function<void()>& before) {
  ScopedTempDir dir;
  dir.Write("OUT.PCX", {'o', 'l', 'd'});
  pid_t child = fork();
  if (child == 0) {
    before();
    HostFiles files;
    int error = 0;
    std::unique_ptr<DosFile> file = files.Create("OUT.PCX", error);
    const uint8_t data[] = {'n', 'e', 'w'};
    if (file == nullptr || file->Write(data, 3) != 0) _exit(90);
    raise(signal);
    _exit(91);
  }
  int status = 0;
  waitpid(child, &status, 0);
  EXPECT_EQ(Slurp("OUT.PCX"), "old") << "signal " << signal;
  return {status, dir.Entries()};
}

void ExitWith77(int) {
  _exit(77);
}

// The temporary file is removed, and the signal then takes its earlier course: the default end
// by the signal, or the handler put in place before the file was created (as the terminal's is).
TEST(DosFiles, SignalWhileACreatedFileIsOpenRemovesItsTemporaryFile) {
  const std::set<std::string> onlyTheOldFile = {"OUT.PCX"};
  for (int signal = 1; signal < NSIG; ++signal) {
    if (!IsEndingSignal(signal)) continue;
    SignalEnd end = RaiseWhileCreatedFileIsOpen(signal, [signal] {
      rlimit noCore{0, 0};
      setrlimit(RLIMIT_CORE, &noCore);
      std::signal(signal, SIG_DFL);  // a sanitizer's own handler would end it otherwise
    });
    EXPECT_TRUE(WIFSIGNALED(end.status) && WTERMSIG(end.status) == signal) << signal;
    EXPECT_EQ(end.entries, onlyTheOldFile) << signal;
  }
  SignalEnd chained =
      RaiseWhileCreatedFileIsOpen(SIGTERM, [] { std::signal(SIGTERM, ExitWith77); });
  EXPECT_TRUE(WIFEXITED(chained.status) && WEXITSTATUS(chained.status) == 77) << chained.status;
  EXPECT_EQ(chained.entries, onlyTheOldFile);
}

// While a created file is open the signals go to the file services; once it is closed, or given
// up, each has its earlier action again, and an ignored signal is never taken over.
TEST(DosFiles, ASignalsEarlierActionIsBackOnceTheCreatedFileIsGone) {
  ScopedTempDir dir;
  auto handlers = [] {
    std::vector<sighandler_t> now;
    for (int signal : {SIGHUP, SIGINT, SIGTERM}) {
      struct sigaction action {};
      sigaction(signal, nullptr, &action);
      now.push_back(action.sa_handler);
    }
    return now;
  };
  struct sigaction ignore {};
  struct sigaction previous {};
  ignore.sa_handler = SIG_IGN;
  sigaction(SIGHUP, &ignore, &previous);
  std::vector<sighandler_t> before = handlers();
  HostFiles files;
  int error = 0;
  for (bool closed : {true, false}) {
    std::unique_ptr<DosFile> file = files.Create("OUT.PCX", error);
    ASSERT_NE(file, nullptr);
    std::unique_ptr<DosFile> second = files.Create("TWO.PCX", error);
    ASSERT_NE(second, nullptr);
    std::vector<sighandler_t> open = handlers();
    EXPECT_EQ(open[0], SIG_IGN);
    EXPECT_NE(open[1], before[1]);
    EXPECT_NE(open[2], before[2]);
    if (closed) {
      EXPECT_EQ(file->Close(), 0);
    }
    file.reset();
    EXPECT_EQ(handlers(), open) << "the second file is still open";
    second.reset();
    EXPECT_EQ(handlers(), before);
  }
  sigaction(SIGHUP, &previous, nullptr);
}

}  // namespace
