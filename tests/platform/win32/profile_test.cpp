// The profile functions against tables of INI texts. Narrow literals here
// are GBK, as in the programs.
#include <gtest/gtest.h>
#include <sys/mman.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <windows.h>

#include <dirent.h>
#include <grp.h>
#include <signal.h>

#include <new>

#include <cstring>
#include <random>
#include <set>
#include <string>

#include "test_process.h"

namespace {

using testsupport::FileExists;
using testsupport::ReadFile;
using testsupport::TempDir;
using testsupport::WriteFile;

std::set<std::string> Entries(const std::string& dir) {
  std::set<std::string> names;
  if (DIR* d = opendir(dir.c_str())) {
    while (dirent* e = readdir(d))
      if (std::string(e->d_name) != "." && std::string(e->d_name) != "..") names.insert(e->d_name);
    closedir(d);
  }
  return names;
}

class Profile : public ::testing::Test {
 protected:
  TempDir dir;
  std::string file = dir.File("Config.cfg");
};

struct ReadCase {
  const char* what;
  const char* ini;
  const char* section;
  const char* key;
  const char* def;
  DWORD size;
  const char* expected;
  DWORD result;
};

const ReadCase kReads[] = {
    {"plain", "[Game]\r\nStage=3\r\n", "Game", "Stage", "d", 64, "3", 1},
    {"case of names", "[game]\nSTAGE=3\n", "GAME", "stage", "d", 64, "3", 1},
    {"blanks around names and value", "  [ Game ]  \n  Stage  =  3  \n", "Game", "Stage", "d", 64, "3", 1},
    {"tabs around value", "[G]\nK=\t 5 \t\n", "G", "K", "d", 64, "5", 1},
    {"spaces around parameters", "[Game]\nStage=3\n", "  Game ", " Stage  ", "d", 64, "3", 1},
    {"double quotes", "[G]\nK= \" a b \" \n", "G", "K", "d", 64, " a b ", 5},
    {"single quotes", "[G]\nK='x'\n", "G", "K", "d", 64, "x", 1},
    {"unmatched quotes stay", "[G]\nK=\"x'\n", "G", "K", "d", 64, "\"x'", 3},
    {"only the outer pair goes", "[G]\nK=\"\"x\"\"\n", "G", "K", "d", 64, "\"x\"", 3},
    {"a lone quote stays", "[G]\nK=\"\n", "G", "K", "d", 64, "\"", 1},
    {"empty value is found", "[G]\nK=\n", "G", "K", "d", 64, "", 0},
    {"missing key", "[G]\nK=1\n", "G", "X", "dflt", 64, "dflt", 4},
    {"missing section", "[G]\nK=1\n", "H", "K", "dflt", 64, "dflt", 4},
    {"default loses trailing spaces only", "[G]\n", "G", "K", " a\t  ", 64, " a\t", 3},
    {"null default", "[G]\n", "G", "K", nullptr, 64, "", 0},
    {"value cut to the buffer", "[G]\nK=123456\n", "G", "K", "d", 4, "123", 3},
    {"default cut to the buffer", "[G]\n", "G", "K", "abcdef", 3, "ab", 2},
    {"comment line", "[G]\n;K=1\n  ;K=2\nK=3\n", "G", "K", "d", 64, "3", 1},
    {"semicolon inside a value", "[G]\nK=a;b\n", "G", "K", "d", 64, "a;b", 3},
    {"hash is no comment", "[G]\n#K=1\n", "G", "#K", "d", 64, "1", 1},
    {"keys before any section are nothing", "K=1\n[G]\n", "G", "K", "d", 64, "d", 1},
    {"first of two keys", "[G]\nK=1\nK=2\n", "G", "K", "d", 64, "1", 1},
    {"only the first of two sections", "[G]\nA=1\n[G]\nB=2\n", "G", "B", "d", 64, "d", 1},
    {"header without closing bracket", "[G\nK=1\n", "G", "K", "d", 64, "1", 1},
    {"text after the bracket", "[G] note\nK=1\n", "G", "K", "d", 64, "1", 1},
    {"empty section name", "[]\nK=1\n", "", "K", "d", 64, "1", 1},
    {"last line without line end", "[G]\r\nK=1", "G", "K", "d", 64, "1", 1},
    {"lone CR is no line end", "[G]\nK=1\rJ=2\n", "G", "K", "d", 64, "1\rJ=2", 5},
    {"GBK names and value", "; 注释\r\n[游戏]\r\n名字=飞机\r\n", "游戏", "名字", "d", 64, "飞机", 4},
    {"GBK second byte is not folded", "[G]\n\x81\x41=1\n", "G", "\x81\x61", "d", 64, "d", 1},
    {"GBK second byte ']' in a section", "[\x81]]\nK=1\n", "\x81]", "K", "d", 64, "1", 1},
};

TEST_F(Profile, ReadsTable) {
  for (const ReadCase& c : kReads) {
    SCOPED_TRACE(c.what);
    WriteFile(file, c.ini);
    char buffer[64];
    std::memset(buffer, 'X', sizeof buffer);
    DWORD n = GetPrivateProfileStringA(c.section, c.key, c.def, buffer, c.size, file.c_str());
    EXPECT_EQ(n, c.result);
    EXPECT_EQ(std::string(buffer), c.expected);
  }
}

TEST_F(Profile, MissingFileGivesDefault) {
  char buffer[16];
  SetLastError(0);
  EXPECT_EQ(GetPrivateProfileStringA("Game", "Stage", "7", buffer, sizeof buffer, file.c_str()), 1u);
  EXPECT_STREQ(buffer, "7");
  EXPECT_EQ(GetLastError(), DWORD(ERROR_FILE_NOT_FOUND));
  EXPECT_EQ(GetPrivateProfileIntA("Game", "Stage", 5, file.c_str()), 5u);
  EXPECT_EQ(GetPrivateProfileStringA("Game", "Stage", "7", buffer, 0, file.c_str()), 0u);
}

TEST_F(Profile, IntegersTable) {
  struct Case {
    const char* value;  // null: no key
    INT def;
    UINT expected;
  } cases[] = {
      {"120", 1, 120},         {"abc", 9, 0},          {"-1", 9, 4294967295u},
      {"", 9, 9},              {" 12 ", 9, 12},        {"0x10", 9, 0},
      {"12abc", 9, 12},        {"+7", 9, 7},           {"\"42\"", 9, 42},
      {"4294967296", 9, 0},    {"4294967295", 9, 4294967295u},
      {nullptr, -5, 4294967291u}, {"-", 9, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.value ? c.value : "(no key)");
    WriteFile(file, std::string("[Game]\r\n") + (c.value ? std::string("Difficulty=") + c.value + "\r\n" : ""));
    EXPECT_EQ(GetPrivateProfileIntA("game", "DIFFICULTY", c.def, file.c_str()), c.expected);
  }
}

TEST_F(Profile, ListsTable) {
  struct Case {
    const char* what;
    const char* ini;
    const char* section;  // null: list sections
    DWORD size;
    std::string expected;  // bytes up to the final zero
    DWORD result;
  } cases[] = {
      {"sections with duplicates", "[A]\nx=1\n[b]\n[A]\n", nullptr, 64, std::string("A\0b\0A\0\0", 7), 6},
      {"keys without comments", "[S]\nx=1\n;c=2\n y =3\n[T]\nz=4\n", "s", 64, std::string("x\0y\0\0", 5), 4},
      {"last name cut, two zeros", "[A]\n[bb]\n", nullptr, 5, std::string("A\0b\0\0", 5), 3},
      {"buffer of one", "[A]\n", nullptr, 1, std::string("\0", 1), 0},
      {"no sections", "; nothing\n", nullptr, 64, std::string("\0\0", 2), 0},
      {"missing section", "[A]\nx=1\n", "B", 64, std::string("\0\0", 2), 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    WriteFile(file, c.ini);
    char buffer[64];
    std::memset(buffer, 'X', sizeof buffer);
    DWORD n = GetPrivateProfileStringA(c.section, nullptr, "d", buffer, c.size, file.c_str());
    EXPECT_EQ(n, c.result);
    EXPECT_EQ(std::string(buffer, c.expected.size()), c.expected);
  }
}

struct WriteCase {
  const char* what;
  const char* before;  // null: no file
  const char* section;
  const char* key;
  const char* value;
  const char* after;  // null: no file
};

const WriteCase kWrites[] = {
    {"new file", nullptr, "Game", "Accept", "1", "[Game]\r\nAccept=1\r\n"},
    {"names written trimmed", nullptr, " Game ", " Stage ", "5", "[Game]\r\nStage=5\r\n"},
    {"replace keeps every other byte",
     "; 设置文件\r\n[Game]\r\nAccept=1\r\nStage=2\r\n\r\n[Pixtune]\r\nDevice=显卡\r\n", "Game", "Accept", "0",
     "; 设置文件\r\n[Game]\r\nAccept=0\r\nStage=2\r\n\r\n[Pixtune]\r\nDevice=显卡\r\n"},
    {"replace keeps spacing and LF", "[Game]\n  Accept = 1 \n", "Game", "Accept", "0", "[Game]\n  Accept = 0\n"},
    {"replace keeps the key's spelling", "[game]\nACCEPT=1\n", "Game", "accept", "0", "[game]\nACCEPT=0\n"},
    {"replace a quoted value", "[A]\nx=\"old\"\n", "A", "x", "new", "[A]\nx=new\n"},
    {"empty value", "[A]\nx=1\n", "A", "x", "", "[A]\nx=\n"},
    {"key line without '='", "[A]\nflag\n", "A", "flag", "1", "[A]\nflag=1\n"},
    {"new key after the last key", "[Game]\r\nA=1\r\n; note\r\n\r\n[Other]\r\nB=2\r\n", "Game", "C", "3",
     "[Game]\r\nA=1\r\nC=3\r\n; note\r\n\r\n[Other]\r\nB=2\r\n"},
    {"new key in an empty section", "[A]\n[B]\n", "A", "x", "1", "[A]\nx=1\n[B]\n"},
    {"new key, last line without line end", "[A]\nx=1", "A", "y", "2", "[A]\nx=1\ny=2"},
    {"new key under a bare header", "[A]", "A", "x", "1", "[A]\r\nx=1"},
    {"new section, LF file", "[A]\nx=1\n", "B", "y", "2", "[A]\nx=1\n[B]\ny=2\n"},
    {"new section, no final line end", "[A]\r\nx=1", "B", "y", "2", "[A]\r\nx=1\r\n[B]\r\ny=2\r\n"},
    {"preamble key is no key", "k=1\n[A]\n", "A", "k", "2", "k=1\n[A]\nk=2\n"},
    {"GBK section, key and value", "[游戏]\n; 注释\n名=旧\n", "游戏", "名", "新", "[游戏]\n; 注释\n名=新\n"},
    {"delete a key", "[A]\r\nx=1\r\ny=2\r\n", "A", "x", nullptr, "[A]\r\ny=2\r\n"},
    {"delete every copy in the first section", "[A]\nx=1\nX=2\n[A]\nx=3\n", "a", "x", nullptr, "[A]\n[A]\nx=3\n"},
    {"delete a missing key", "[A]\nx=1\n", "A", "z", nullptr, "[A]\nx=1\n"},
    {"delete a section", "; top\n[A]\nx=1\n\n[B]\ny=2\n", "a", nullptr, nullptr, "; top\n[B]\ny=2\n"},
    {"delete the last section", "[A]\nx=1\n[B]\ny=2", "B", nullptr, nullptr, "[A]\nx=1\n"},
    {"delete in a missing file", nullptr, "A", "x", nullptr, nullptr},
    {"delete a section of a missing file", nullptr, "A", nullptr, nullptr, nullptr},
};

TEST_F(Profile, WritesTable) {
  for (const WriteCase& c : kWrites) {
    SCOPED_TRACE(c.what);
    unlink(file.c_str());
    if (c.before) WriteFile(file, c.before);
    EXPECT_TRUE(WritePrivateProfileStringA(c.section, c.key, c.value, file.c_str()));
    EXPECT_EQ(FileExists(file), c.after != nullptr);
    if (c.after) {
      EXPECT_EQ(ReadFile(file), c.after);
    }
    // Nothing is left beside the file.
    EXPECT_EQ(Entries(dir.path()), c.after ? std::set<std::string>{"Config.cfg"} : std::set<std::string>{});
  }
}

TEST_F(Profile, WrittenValuesReadBack) {
  const char* values[] = {"1", "  padded  ", "a=b", "显卡 驱动", ";not a comment"};
  for (const char* v : values) {
    SCOPED_TRACE(v);
    ASSERT_TRUE(WritePrivateProfileStringA("Pixtune", "Device", v, file.c_str()));
    char buffer[64];
    GetPrivateProfileStringA("Pixtune", "Device", "", buffer, sizeof buffer, file.c_str());
    std::string expected = v;
    expected = expected.substr(expected.find_first_not_of(' '));
    expected = expected.substr(0, expected.find_last_not_of(' ') + 1);
    EXPECT_EQ(std::string(buffer), expected);
  }
}

TEST_F(Profile, ReadOnlyFileIsLeftUntouched) {
  const std::string before = "[Game]\r\nAccept=1\r\n";
  WriteFile(file, before);
  chmod(file.c_str(), 0444);
  SetLastError(0);
  EXPECT_FALSE(WritePrivateProfileStringA("Game", "Accept", "0", file.c_str()));
  EXPECT_EQ(GetLastError(), DWORD(ERROR_ACCESS_DENIED));
  EXPECT_EQ(ReadFile(file), before);
  EXPECT_EQ(Entries(dir.path()), std::set<std::string>{"Config.cfg"});
}

// A write that fails keeps the old file as it was and leaves nothing beside
// it, whoever runs the tests: the write runs in a child process, which gives
// up root where the folder must bind, and a file-size limit binds root too.
// The old file itself stays writable by the child, so writing straight over
// it would succeed.
TEST_F(Profile, FailedWriteKeepsTheOldFile) {
  struct Case {
    const char* name;
    mode_t folderMode;
    bool dropRoot;      // as root, write as nobody (65534)
    rlim_t sizeLimit;   // RLIM_INFINITY: no limit
    DWORD error;
  };
  const Case cases[] = {
      {"unwritable folder", 0555, true, RLIM_INFINITY, ERROR_ACCESS_DENIED},
      // The new file is made and then fills up part way, as on a full disk.
      {"new file cannot grow", 0755, false, 64, ERROR_DISK_FULL},
  };
  const std::string before = "[Game]\r\nAccept=1\r\n";
  const std::string value(200, 'x');
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    WriteFile(file, before);
    ASSERT_EQ(chmod(file.c_str(), 0666), 0);
    ASSERT_EQ(chmod(dir.path().c_str(), c.folderMode), 0);

    // What the child saw; stage says how far it came.
    struct Outcome {
      int stage;
      BOOL result;
      DWORD error;
    };
    void* shared = mmap(nullptr, sizeof(Outcome), PROT_READ | PROT_WRITE, MAP_SHARED | MAP_ANONYMOUS, -1, 0);
    ASSERT_NE(shared, MAP_FAILED);
    Outcome* out = new (shared) Outcome{0, TRUE, 0};
    pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      if (c.dropRoot && geteuid() == 0 && (setgroups(0, nullptr) != 0 || setgid(65534) != 0 || setuid(65534) != 0))
        _exit(1);
      out->stage = 1;
      if (c.sizeLimit != RLIM_INFINITY) {
        signal(SIGXFSZ, SIG_IGN);
        struct rlimit limit = {c.sizeLimit, c.sizeLimit};
        if (setrlimit(RLIMIT_FSIZE, &limit) != 0) _exit(1);
      }
      out->stage = 2;
      if (access(file.c_str(), W_OK) != 0) _exit(1);
      out->stage = 3;
      SetLastError(0);
      out->result = WritePrivateProfileStringA("Game", "Accept", value.c_str(), file.c_str());
      out->error = GetLastError();
      _exit(0);
    }
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    const char* stages[] = {"giving up root", "limiting the file size", "checking it may write the old file",
                            "writing"};
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the child failed at " << stages[out->stage];
    EXPECT_FALSE(out->result);
    EXPECT_EQ(out->error, c.error);
    munmap(shared, sizeof(Outcome));

    EXPECT_EQ(ReadFile(file), before);
    EXPECT_EQ(Entries(dir.path()), std::set<std::string>{"Config.cfg"});
    ASSERT_EQ(chmod(dir.path().c_str(), 0755), 0);
  }
}

TEST_F(Profile, MissingFolderFails) {
  SetLastError(0);
  EXPECT_FALSE(WritePrivateProfileStringA("Game", "Accept", "0", dir.File("none/Config.cfg").c_str()));
  EXPECT_EQ(GetLastError(), DWORD(ERROR_PATH_NOT_FOUND));
}

TEST_F(Profile, WriteKeepsModeAndFollowsLinks) {
  std::string real = dir.File("real.cfg");
  WriteFile(real, "[A]\nx=1\n");
  chmod(real.c_str(), 0640);
  ASSERT_EQ(symlink("real.cfg", file.c_str()), 0);
  ASSERT_TRUE(WritePrivateProfileStringA("A", "x", "2", file.c_str()));
  struct stat st;
  ASSERT_EQ(lstat(file.c_str(), &st), 0);
  EXPECT_TRUE(S_ISLNK(st.st_mode));
  ASSERT_EQ(stat(real.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0640u);
  EXPECT_EQ(ReadFile(real), "[A]\nx=2\n");
}

TEST_F(Profile, WindowsPathOfTheWorkingFolder) {
  char* old = getcwd(nullptr, 0);
  ASSERT_EQ(chdir(dir.path().c_str()), 0);
  WriteFile("config.CFG", "[Game]\r\nStage=4\r\n");
  EXPECT_EQ(GetPrivateProfileIntA("Game", "Stage", 1, ".\\Config.cfg"), 4u);
  EXPECT_TRUE(WritePrivateProfileStringA("Game", "Stage", "5", ".\\Config.cfg"));
  EXPECT_EQ(ReadFile("config.CFG"), "[Game]\r\nStage=5\r\n");
  ASSERT_EQ(chdir(old), 0);
  free(old);
}

// Garbage and very long lines: no crash, and what is written reads back.
TEST_F(Profile, GarbageAndLongLines) {
  std::mt19937 random(12345);
  const char alphabet[] = "[]=;\"' \t\r\n\x81" "\x40\xfe\xa1" "abcAB\0";
  for (int round = 0; round < 200; ++round) {
    std::string text;
    int length = int(random() % 400);
    for (int i = 0; i < length; ++i) text.push_back(alphabet[random() % (sizeof alphabet)]);
    WriteFile(file, text);
    char buffer[32];
    GetPrivateProfileStringA(nullptr, nullptr, "", buffer, sizeof buffer, file.c_str());
    GetPrivateProfileStringA("a", nullptr, "", buffer, sizeof buffer, file.c_str());
    GetPrivateProfileIntA("a", "b", 0, file.c_str());
    ASSERT_TRUE(WritePrivateProfileStringA("Sec", "Key", "value", file.c_str()));
    GetPrivateProfileStringA("Sec", "Key", "", buffer, sizeof buffer, file.c_str());
    EXPECT_STREQ(buffer, "value") << "round " << round;
  }
  std::string huge(1 << 20, 'v');
  WriteFile(file, "[G]\nK=" + huge + "\n[" + huge);
  char small[8];
  EXPECT_EQ(GetPrivateProfileStringA("G", "K", "", small, sizeof small, file.c_str()), 7u);
  EXPECT_EQ(GetLastError(), DWORD(ERROR_MORE_DATA));
  ASSERT_TRUE(WritePrivateProfileStringA("G", "K", huge.c_str(), file.c_str()));
  std::string back(huge.size() + 1, '\0');
  EXPECT_EQ(GetPrivateProfileStringA("G", "K", "", &back[0], DWORD(back.size()), file.c_str()), DWORD(huge.size()));
}

}  // namespace
