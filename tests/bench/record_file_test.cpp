// Records appended by runs that finish together: a run waiting for the lock never writes into a
// file that is gone, a reader's shared lock is waited for, a full pipe is waited for, a failed
// append leaves a user's own file in place, and a full disk is named as such.
#include "bench/record_file.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sched.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>

namespace kombalt {
namespace {

class RecordFile : public ::testing::Test {
 protected:
  std::string dir, path;
  void SetUp() override {
    char name[] = "/tmp/kombalt-record-XXXXXX";
    ASSERT_NE(mkdtemp(name), nullptr);
    dir = name;
    path = dir + "/out.jsonl";
  }
  void TearDown() override { system(("rm -rf " + dir).c_str()); }
  std::string contents() const {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }
};

// Whether some process waits, blocked, for a lock on the file at `p` (a "->" line of
// /proc/locks names it by its inode).
bool someoneWaitsForTheLock(const std::string& p) {
  struct stat st {};
  if (stat(p.c_str(), &st) != 0) return false;
  std::ifstream locks("/proc/locks");
  const std::string inode = ":" + std::to_string(st.st_ino) + " ";
  for (std::string line; std::getline(locks, line);)
    if (line.find("->") != std::string::npos && line.find(inode) != std::string::npos) return true;
  return false;
}

// Waits until an append started in another thread blocks on the lock, or has ended already.
bool blocksOnTheLock(const std::string& p, const std::atomic<bool>& done) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (!done && std::chrono::steady_clock::now() < end) {
    if (someoneWaitsForTheLock(p)) return true;
    usleep(1000);
  }
  return false;
}

// A run that created the file fails and removes it while a second run waits for its lock: the
// second must write its record into the file that the name holds now, not into the removed one.
TEST_F(RecordFile, ARunWaitingForTheLockOfAFileRemovedMeanwhileWritesToTheNewOne) {
  const int first = open(path.c_str(), O_CREAT | O_EXCL | O_WRONLY | O_APPEND, 0666);
  ASSERT_GE(first, 0);
  ASSERT_EQ(flock(first, LOCK_EX), 0);
  std::atomic<bool> done = false;
  std::string result = "not run";
  std::thread second([&] {
    result = appendRecord(path, "second\n", RecordTarget::AnyFile).reason();
    done = true;
  });
  ASSERT_TRUE(blocksOnTheLock(path, done)) << "the second run did not wait for the lock";
  unlink(path.c_str());  // the first run's failure takes back the file it made
  flock(first, LOCK_UN);
  close(first);
  second.join();
  EXPECT_EQ(result, "");
  EXPECT_EQ(contents(), "second\n") << "a run reported success for a record that is gone";
}

// A reader holding a shared lock reads whole records: the append waits until it lets go.
TEST_F(RecordFile, AnAppendWaitsForAReadersSharedLock) {
  std::ofstream(path) << "first\n";
  const int reader = open(path.c_str(), O_RDONLY);
  ASSERT_EQ(flock(reader, LOCK_SH), 0);
  std::atomic<bool> done = false;
  std::thread writer([&] {
    appendRecord(path, "second\n", RecordTarget::AnyFile).reason();
    done = true;
  });
  const bool waited = blocksOnTheLock(path, done);
  EXPECT_TRUE(waited) << "the record went in under a reader's shared lock";
  EXPECT_EQ(contents(), waited ? "first\n" : "first\nsecond\n");
  flock(reader, LOCK_UN);
  close(reader);
  writer.join();
  EXPECT_EQ(contents(), "first\nsecond\n");
}

// The JSON line to a pipe that is full for a while: the writer waits for room, nothing is lost.
TEST_F(RecordFile, AFullPipeIsWaitedFor) {
  ASSERT_EQ(mkfifo(path.c_str(), 0600), 0);
  const int reader = open(path.c_str(), O_RDONLY | O_NONBLOCK);
  const int filler = open(path.c_str(), O_WRONLY | O_NONBLOCK);
  ASSERT_GE(reader, 0);
  ASSERT_GE(filler, 0);
  const std::string block(4096, 'f');
  size_t filled = 0;
  for (ssize_t n; (n = write(filler, block.data(), block.size())) > 0;) filled += size_t(n);
  const std::string record = "{\"a\":1}\n";
  std::atomic<bool> done = false;
  std::string result = "not run";
  std::thread writer([&] {
    result = appendRecord(path, record, RecordTarget::AnyFile).reason();
    done = true;
  });
  usleep(200000);
  EXPECT_FALSE(done) << "gave up on the full pipe: " << result;
  std::string got;
  char buf[4096];
  while (got.size() < filled + record.size()) {
    const ssize_t n = read(reader, buf, sizeof buf);
    if (n > 0) got.append(buf, size_t(n));
    if (n <= 0 && done) break;
    if (n <= 0) usleep(1000);
  }
  writer.join();
  close(filler);
  close(reader);
  EXPECT_EQ(result, "");
  EXPECT_EQ(got.substr(filled), record);
}

// Appends that fail because the file may not grow: one this call made goes again, a user's
// empty file that was there before stays.
TEST_F(RecordFile, AFailedAppendRemovesOnlyTheFileItMade) {
  rlimit saved{};
  getrlimit(RLIMIT_FSIZE, &saved);
  rlimit none = saved;
  none.rlim_cur = 0;
  signal(SIGXFSZ, SIG_IGN);
  for (bool there : {false, true}) {
    SCOPED_TRACE(there ? "an empty file of the user's" : "no file");
    if (there) std::ofstream(path).close();
    setrlimit(RLIMIT_FSIZE, &none);
    const std::string error = appendRecord(path, "record\n", RecordTarget::AnyFile).reason();
    setrlimit(RLIMIT_FSIZE, &saved);
    EXPECT_EQ(error, "File too large");
    EXPECT_EQ(access(path.c_str(), F_OK) == 0, there);
  }
  signal(SIGXFSZ, SIG_DFL);
}

// A disk that fills half way through the record: the reason is the disk's, the file as it was.
// A small file system of its own, in a mount namespace of a child process.
TEST_F(RecordFile, AFullDiskIsNamedAsSuchAndTheRecordTakenBack) {
  int report[2];
  ASSERT_EQ(pipe(report), 0);
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    close(report[0]);
    const auto say = [&](const std::string& s) {
      (void)!write(report[1], s.data(), s.size());
      _exit(0);
    };
    if (unshare(CLONE_NEWNS) != 0 && unshare(CLONE_NEWUSER | CLONE_NEWNS) != 0) say("skip");
    mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr);
    if (mount("none", dir.c_str(), "tmpfs", 0, "size=64k") != 0) say("skip");
    {
      std::ofstream(dir + "/fill", std::ios::binary) << std::string(64 * 1024 - 4096, 'x');
      std::ofstream(path, std::ios::binary) << "earlier\n";
    }
    const std::string error =
        appendRecord(path, std::string(12000, 'r'), RecordTarget::AnyFile).reason();
    std::ifstream in(path, std::ios::binary);
    say(error + "|" + std::string(std::istreambuf_iterator<char>(in), {}));
  }
  close(report[1]);
  std::string got;
  char buf[256];
  for (ssize_t n; (n = read(report[0], buf, sizeof buf)) > 0;) got.append(buf, size_t(n));
  close(report[0]);
  waitpid(child, nullptr, 0);
  if (got == "skip") GTEST_SKIP() << "no mount namespace here for a small file system";
  EXPECT_EQ(got, "No space left on device|earlier\n");
}

}  // namespace
}  // namespace kombalt
