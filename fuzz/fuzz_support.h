// Shared by the harnesses. The readers take file names, not bytes, so each
// input is written to a file first: in a private folder on tmpfs where there
// is one (writes and fsync cost nothing there), removed at exit.
#pragma once

#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

namespace fuzz {

// Headless and silent, as in the test suite; a value the caller set wins.
inline void UseTestEnvironment() {
  setenv("SDL_VIDEODRIVER", "offscreen", 0);
  setenv("SDL_AUDIODRIVER", "dummy", 0);
  setenv("PLATFORM_MESSAGEBOX", "stderr", 0);
  setenv("ALSOFT_DRIVERS", "null", 0);
  setenv("LIBGL_ALWAYS_SOFTWARE", "1", 0);
}

class Scratch {
 public:
  static Scratch& Get() {
    static Scratch scratch;
    return scratch;
  }
  // The native path of a file in the folder.
  std::string File(std::string_view name) const { return dir_ + "/" + std::string(name); }
  const std::string& Dir() const { return dir_; }

 private:
  Scratch() {
    struct stat st;
    const char* tmp = getenv("TMPDIR");
    std::string base = stat("/dev/shm", &st) == 0 && S_ISDIR(st.st_mode) && access("/dev/shm", W_OK) == 0
                           ? "/dev/shm"
                           : (tmp && *tmp ? tmp : "/tmp");
    std::string pattern = base + "/korrin-fuzz-XXXXXX";
    std::vector<char> buf(pattern.begin(), pattern.end());
    buf.push_back('\0');
    if (!mkdtemp(buf.data())) {
      std::perror("mkdtemp");
      std::abort();
    }
    dir_ = buf.data();
  }
  ~Scratch() {
    std::string command = "rm -rf '" + dir_ + "'";
    if (std::system(command.c_str()) != 0) {
      // Leftovers in the temporary folder are harmless.
    }
  }
  std::string dir_;
};

// Writes bytes to the file at path, replacing it.
inline void WriteFile(const std::string& path, const uint8_t* data, size_t size) {
  FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) {
    std::perror(path.c_str());
    std::abort();
  }
  if (size && std::fwrite(data, 1, size, f) != size) std::abort();
  std::fclose(f);
}

// Writes one input to a file of that name in the scratch folder; its path.
inline std::string WriteInput(std::string_view name, const uint8_t* data, size_t size) {
  std::string path = Scratch::Get().File(name);
  WriteFile(path, data, size);
  return path;
}

// Identifiers in the input (letters, digits, '_', not starting with a
// digit), each once, at most max of them: names a harness asks for.
inline std::vector<std::string> Identifiers(const uint8_t* data, size_t size, size_t max) {
  std::vector<std::string> out;
  auto start = [](uint8_t c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_'; };
  auto part = [&](uint8_t c) { return start(c) || (c >= '0' && c <= '9'); };
  for (size_t i = 0; i < size && out.size() < max;) {
    if (!start(data[i]) || (i > 0 && part(data[i - 1]))) {
      ++i;
      continue;
    }
    size_t j = i;
    while (j < size && part(data[j])) ++j;
    std::string word(reinterpret_cast<const char*>(data + i), j - i);
    bool seen = false;
    for (const std::string& w : out) seen = seen || w == word;
    if (!seen) out.push_back(std::move(word));
    i = j;
  }
  return out;
}

// Makes the scratch folder the working folder while it lives, for readers
// that take names relative to it (the game's); the folder before comes
// back after, since libFuzzer opens the corpus by the names it was given.
class InScratch {
 public:
  InScratch() : old_(open(".", O_RDONLY | O_DIRECTORY | O_CLOEXEC)) {
    if (old_ < 0 || chdir(Scratch::Get().Dir().c_str()) != 0) {
      std::perror("chdir");
      std::abort();
    }
  }
  ~InScratch() {
    if (fchdir(old_) != 0) std::abort();
    close(old_);
  }
  InScratch(const InScratch&) = delete;
  InScratch& operator=(const InScratch&) = delete;

 private:
  int old_;
};

// Stops the run with a message when a property of the reader fails.
#define FUZZ_CHECK(cond)                                                              \
  do {                                                                                \
    if (!(cond)) {                                                                    \
      std::fprintf(stderr, "%s:%d: check failed: %s\n", __FILE__, __LINE__, #cond); \
      std::abort();                                                                   \
    }                                                                                 \
  } while (0)

}  // namespace fuzz
