// The files themselves: whole and atomic writes, owner-only modes, refused
// names, and the resume marker.

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "client/src/net/storage.hpp"
#include "client/tests/storage_fixture.hpp"

namespace storage_files_test {
namespace {

namespace sto = client::net::storage;
using storage_fixture::TempDir;
using storage_fixture::Umask;

TEST(StorageFiles, WritesAreWholeOwnerOnlyAndLeaveNoTemporaryFile) {
  // With umask 022, plain creation would give 0644 files and 0755 directories. The 0600 and 0700
  // expected below therefore show that the storage sets these modes itself.
  const Umask umask(022);
  TempDir dir;
  // Neither level exists yet; the first save creates both.
  const sto::Storage st(dir.path() + "/user/data");  // two levels to create
  sto::UserSettings s;
  s.session_token = "secret";
  st.save_settings(s);
  st.write("device.v1", "d-123");
  // The second write replaces the file; "d-123" is not left in front of "d-456".
  st.write("device.v1", "d-456");  // replaced whole
  st.write_bytes("blob", std::vector<std::uint8_t>{0, 1, 2, 255});
  EXPECT_EQ(dir.get("user/data/device.v1"), "d-456");
  // An explicit length of 4 is needed because the expected bytes begin with a NUL.
  EXPECT_EQ(dir.get("user/data/blob"), std::string("\0\1\2\xff", 4));
  EXPECT_EQ(dir.mode("user/data/settings.v1.json"), 0600);
  EXPECT_EQ(dir.mode("user/data/device.v1"), 0600);
  EXPECT_EQ(dir.mode("user/data/blob"), 0600);
  EXPECT_EQ(dir.mode("user"), 0700);
  EXPECT_EQ(dir.mode("user/data"), 0700);
  EXPECT_EQ(st.load_settings(), s);
  // No file ending in ".tmp" may be left behind after the writes.
  for (const auto& e : std::filesystem::directory_iterator(dir.file("user/data"))) {
    EXPECT_FALSE(e.path().string().ends_with(".tmp")) << e.path();
  }
}

// umask 0 and a leftover 0666 temporary file: the written file still ends up 0600, so nothing
// takes the leftover's mode, and the leftover is gone afterwards.
TEST(StorageFiles, ALeftoverTemporaryFileDoesNotPassItsModeOn) {
  const Umask umask(0);
  TempDir dir;
  ::chmod(dir.path().c_str(), 0755);
  const sto::Storage st(dir.path());
  dir.put("device.v1.tmp", "half a wri");
  ::chmod(dir.file("device.v1.tmp").c_str(), 0666);
  st.write("device.v1", "d-1");
  EXPECT_EQ(dir.get("device.v1"), "d-1");
  EXPECT_EQ(dir.mode("device.v1"), 0600);
  EXPECT_TRUE(dir.leftovers().empty());
  // An existing directory is not touched.
  EXPECT_EQ(dir.mode(""), 0755);
}

TEST(StorageFiles, AWriteWhoseRenameFailsLeavesTheOldFileAndNoTemporary) {
  TempDir dir;
  const sto::Storage st(dir.path());
  std::filesystem::create_directory(dir.file("taken"));
  dir.put("taken/inside", "x");
  // A rename onto a non-empty directory cannot succeed. write returns nothing, and the directory,
  // its contents and the absence of temporaries are all checked.
  st.write("taken", "new");
  EXPECT_TRUE(std::filesystem::is_directory(dir.file("taken")));
  EXPECT_EQ(dir.get("taken/inside"), "x");
  EXPECT_TRUE(dir.leftovers().empty());
  // Reading a directory gives nothing.
  EXPECT_FALSE(st.read("taken").has_value());

  // A directory that cannot be created: nothing is written anywhere.
  dir.put("file", "f");
  // This root is a regular file, so no directory can be made under it; the write silently does
  // nothing.
  const sto::Storage under_file(dir.file("file"));
  under_file.write("x", "y");
  EXPECT_EQ(dir.get("file"), "f");
}

TEST(StorageFiles, NamesThatAreNotPlainAreRefused) {
  TempDir dir;
  std::filesystem::create_directory(dir.file("root"));
  const sto::Storage st(dir.file("root"));
  dir.put("outside", "keep");
  // A real file named "sub" lets the test show that "sub/x" is not reached through it.
  dir.put("root/sub", "");
  const std::vector<std::string> bad = {
      "", ".", "..", "../outside", "sub/x", "/etc/passwd", std::string("a\0b", 3)};
  for (const std::string& name : bad) {
    st.write(name, "written");
    st.write_bytes(name, std::vector<std::uint8_t>{1});
    st.remove(name);
    st.set_aside(name);
    EXPECT_FALSE(st.read(name).has_value()) << name;
    EXPECT_FALSE(sto::plain_name(name)) << name;
  }
  EXPECT_EQ(dir.get("outside"), "keep");
  std::vector<std::string> names;
  for (const auto& e : std::filesystem::directory_iterator(dir.file("root")))
    names.push_back(e.path().filename().string());
  // Only "sub" is left, so no refused name created anything.
  EXPECT_EQ(names, std::vector<std::string>{"sub"});
  EXPECT_TRUE(sto::plain_name("settings.v1.json"));
  // Only the exact names "." and ".." are refused; "..." is an ordinary name.
  EXPECT_TRUE(sto::plain_name("..."));
}

TEST(StorageFiles, SetAsideKeepsTheBytesUnderTheBadName) {
  TempDir dir;
  const sto::Storage st(dir.path());
  dir.put("skirmish.v2.bin", "newer");
  dir.put("skirmish.v2.bin.bad", "older");
  // set_aside moves the file to its name plus ".bad", replacing an older ".bad" file.
  st.set_aside("skirmish.v2.bin");
  EXPECT_FALSE(dir.exists("skirmish.v2.bin"));
  EXPECT_EQ(dir.get("skirmish.v2.bin.bad"), "newer");
  st.set_aside("skirmish.v2.bin");  // nothing left to move: the kept bytes stay
  EXPECT_EQ(dir.get("skirmish.v2.bin.bad"), "newer");
  EXPECT_TRUE(dir.leftovers().empty());
}

TEST(StorageFiles, ReadRefusesWhatIsNotSmallUtf8Text) {
  TempDir dir;
  const sto::Storage st(dir.path());
  // "é" is two UTF-8 bytes and is accepted; the lone byte 0xE9 in "latin1" is invalid UTF-8.
  dir.put("ok", "héllo");
  dir.put("latin1", "h\xe9llo");
  dir.put("big", std::string(sto::MAX_TEXT_FILE + 1, 'a'));
  // Exactly MAX_TEXT_FILE bytes is accepted; one byte more is refused.
  dir.put("edge", std::string(sto::MAX_TEXT_FILE, 'a'));
  EXPECT_EQ(st.read("ok"), "héllo");
  EXPECT_FALSE(st.read("latin1").has_value());
  EXPECT_FALSE(st.read("big").has_value());
  EXPECT_EQ(st.read("edge")->size(), sto::MAX_TEXT_FILE);
  EXPECT_FALSE(st.read("missing").has_value());
  ASSERT_EQ(::mkfifo(dir.file("fifo").c_str(), 0600), 0);
  EXPECT_FALSE(st.read("fifo").has_value());  // and does not wait for a writer
}

TEST(StorageFiles, ResumeMarker) {
  struct Case {
    const char* content;  // null: no file
    bool expect;
  };
  // Only the exact content "1" counts. A trailing newline, "0", an empty file and "11" all read as
  // false.
  const Case cases[] = {{nullptr, false}, {"1", true}, {"1\n", false},
                        {"0", false},     {"", false}, {"11", false}};
  for (const Case& c : cases) {
    TempDir dir;
    const sto::Storage st(dir.path());
    if (c.content) dir.put("resume.v1", c.content);
    EXPECT_EQ(st.load_resume(), c.expect) << (c.content ? c.content : "(none)");
  }
  TempDir dir;
  const sto::Storage st(dir.path());
  // Saving false creates no file, and after a true it removes the file.
  st.save_resume(false);
  EXPECT_TRUE(std::filesystem::is_empty(dir.path()));
  st.save_resume(true);
  EXPECT_EQ(dir.get("resume.v1"), "1");
  EXPECT_TRUE(st.load_resume());
  st.save_resume(false);
  EXPECT_FALSE(dir.exists("resume.v1"));
  EXPECT_FALSE(st.load_resume());
}

}  // namespace
}  // namespace storage_files_test
