// The profile functions on a file (Config.cfg, Planes.rul): every read the
// programs make, every section and key the file holds read back into
// buffers of exact size, and the writes the programs make, each checked
// against what the reads see afterwards.
#include <windows.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "fuzz_support.h"
#include "win32_private.h"

namespace {

// Some sections and keys the programs read (every value the file holds is
// read as well).
struct Query {
  const char* section;
  const char* key;
};
const Query kProgramReads[] = {
    {"Game", "Accept"}, {"Pixtune", "D/SFormat"}, {"Global", "RockSpeedRatio"}, {"Type10", "XFile"}};

// Each read parses the whole file again: these bound the reads per input.
constexpr size_t kMaxNames = 8;    // sections, and keys per section, looked at
constexpr size_t kMaxPairs = 12;   // values compared around a write
constexpr size_t kMaxDetailed = 4; // values also read into small buffers
const char kMissing[] = "\x01missing";

// Room for any value of the current input (and for the defaults); twice
// that holds any list. Small buffers keep each read cheap.
DWORD g_room = 0;

// A heap buffer of exactly n bytes, so that any write past it is caught.
struct Buffer {
  explicit Buffer(DWORD n) : size(n), bytes(new char[n]) {}
  DWORD size;
  std::unique_ptr<char[]> bytes;
};

std::string Read(const std::string& file, const char* section, const char* key, const char* fallback = kMissing,
                 DWORD size = 0) {
  Buffer b(size ? size : g_room);
  const DWORD n = GetPrivateProfileStringA(section, key, fallback, b.bytes.get(), b.size, file.c_str());
  FUZZ_CHECK(n < b.size);
  FUZZ_CHECK(b.bytes[n] == '\0');
  return std::string(b.bytes.get(), n);
}

// A list (sections, or the keys of a section): zero-separated names.
std::vector<std::string> List(const std::string& file, const char* section) {
  Buffer b(2 * g_room);
  const DWORD n = GetPrivateProfileStringA(section, nullptr, "", b.bytes.get(), b.size, file.c_str());
  FUZZ_CHECK(n < b.size);
  std::vector<std::string> names;
  for (DWORD i = 0; i < n && names.size() < kMaxNames;) {
    std::string name(b.bytes.get() + i);
    i += static_cast<DWORD>(name.size()) + 1;
    names.push_back(std::move(name));
  }
  return names;
}

struct Value {
  std::string section, key, value;
};

// Values of the file by section and key as the reads see them, with the
// checks of reads into small buffers when asked.
std::vector<Value> Values(const std::string& file, bool smallBuffers) {
  std::vector<Value> all;
  for (const std::string& section : List(file, nullptr)) {
    if (smallBuffers && all.size() < kMaxDetailed)  // lists cut short end in two zeros and never overrun
      for (DWORD size : {1u, 2u, 3u, 7u}) {
        Buffer s(size);
        const DWORD m = GetPrivateProfileStringA(section.c_str(), nullptr, "", s.bytes.get(), size, file.c_str());
        FUZZ_CHECK(m < size && s.bytes[m] == '\0');
      }
    for (const std::string& key : List(file, section.c_str())) {
      if (all.size() == kMaxPairs) return all;
      all.push_back({section, key, Read(file, section.c_str(), key.c_str())});
      if (!smallBuffers || all.size() > kMaxDetailed) continue;
      // A value cut to a small buffer is the value's first bytes.
      for (DWORD size : {1u, 2u, 5u})
        FUZZ_CHECK(Read(file, section.c_str(), key.c_str(), kMissing, size) == all.back().value.substr(0, size - 1));
      GetPrivateProfileIntA(section.c_str(), key.c_str(), -7, file.c_str());
    }
  }
  return all;
}

// Whether two names passed to the reads name the same thing: the reads
// drop the spaces around a caller's name.
bool SameName(const std::string& a, const std::string& b) {
  auto trim = [](const std::string& s) {
    const size_t first = s.find_first_not_of(' ');
    return first == std::string::npos ? std::string() : s.substr(first, s.find_last_not_of(' ') - first + 1);
  };
  return win32::NamesEqual(trim(a), trim(b));
}

// After a write to section (and key, when given), every other value reads
// as before.
void CheckOthersKept(const std::vector<Value>& before, const std::string& file, const std::string& section,
                     const std::string* key) {
  for (const Value& v : before) {
    if (SameName(v.section, section) && (!key || SameName(v.key, *key))) continue;
    FUZZ_CHECK(Read(file, v.section.c_str(), v.key.c_str()) == v.value);
  }
}

// Sets section/key and checks what the reads see then.
void CheckSet(const std::string& file, const std::string& section, const std::string& key, const std::string& value) {
  const std::vector<Value> before = Values(file, false);
  FUZZ_CHECK(WritePrivateProfileStringA(section.c_str(), key.c_str(), value.c_str(), file.c_str()));
  FUZZ_CHECK(Read(file, section.c_str(), key.c_str()) == value);
  CheckOthersKept(before, file, section, &key);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string file = fuzz::WriteInput("Config.cfg", data, size);
  g_room = static_cast<DWORD>(size) + 64;
  for (const Query& q : kProgramReads) {
    Read(file, q.section, q.key, "default");
    GetPrivateProfileIntA(q.section, q.key, 1, file.c_str());
  }
  const std::vector<Value> values = Values(file, true);

  // The writes the programs make, to the file the step before left: a
  // value replaced, a new key, then a key and a section deleted (a new
  // section when the file has no value). The key written is one the reads find, so that its name is
  // one the file can hold.
  const Value* pick = nullptr;
  for (size_t i = 0; i < values.size() && !pick; ++i) {
    const Value& v = values[(size + i) % values.size()];
    if (v.value != kMissing) pick = &v;
  }
  if (!pick) {
    CheckSet(file, "Game", "Accept", "0");
    return 0;
  }
  const std::string section = pick->section, key = pick->key;
  CheckSet(file, section, key, pick->value == "7" ? "8" : "7");
  CheckSet(file, section, "NewKey", "new value");

  std::vector<Value> before = Values(file, false);
  FUZZ_CHECK(WritePrivateProfileStringA(section.c_str(), key.c_str(), nullptr, file.c_str()));
  FUZZ_CHECK(Read(file, section.c_str(), key.c_str()) == kMissing);
  CheckOthersKept(before, file, section, &key);

  before = Values(file, false);
  FUZZ_CHECK(WritePrivateProfileStringA(section.c_str(), nullptr, nullptr, file.c_str()));
  // (A name with a zero byte in it cannot be told apart in the list.)
  if (!std::memchr(data, 0, size))
    for (const std::string& s : List(file, nullptr)) FUZZ_CHECK(!SameName(s, section));
  CheckOthersKept(before, file, section, nullptr);
  return 0;
}
