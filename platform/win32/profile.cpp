// The profile (INI) functions. Reads parse the file anew each time, as the
// programs expect nothing to be cached. A write changes only the line it
// concerns and keeps every other byte; the file is replaced atomically so a
// crash never leaves a half-written settings file.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "win32_bridge.h"
#include "win32_private.h"

namespace {

// Blanks trimmed around names and values in the file.
constexpr std::string_view kBlanks = " \t\v\r";

std::string_view Trim(std::string_view s, std::string_view blanks) {
  size_t b = s.find_first_not_of(blanks);
  if (b == std::string_view::npos) return {};
  size_t e = s.find_last_not_of(blanks);
  return s.substr(b, e - b + 1);
}

// Names passed by the caller lose surrounding spaces only.
std::string_view TrimParameter(const char* s) { return Trim(s ? std::string_view(s) : std::string_view(), " "); }

// A value in matching single or double quotes loses the outer pair.
std::string_view Unquote(std::string_view v) {
  if (v.size() >= 2 && (v.front() == '"' || v.front() == '\'') && v.back() == v.front())
    return v.substr(1, v.size() - 2);
  return v;
}

struct Line {
  enum Kind { kOther, kSection, kKey };
  Kind kind = kOther;
  size_t begin = 0;       // first byte of the line
  size_t end = 0;         // end of its text, before the line end
  size_t next = 0;        // first byte of the next line
  std::string_view name;  // section or key name, trimmed
  std::string_view value; // key value, trimmed, quotes kept
  size_t nameEnd = 0;     // offset just past the key name
  size_t valueBegin = 0;  // offset of the value (past '=' and blanks)
  bool hasEquals = false;
};

Line ParseLine(std::string_view text, size_t begin, size_t end, size_t next) {
  Line line;
  line.begin = begin;
  line.end = end;
  line.next = next;
  std::string_view content = text.substr(begin, end - begin);
  size_t first = content.find_first_not_of(" \t\v\r\f");
  if (first == std::string_view::npos || content[first] == ';') return line;
  if (content[first] == '[') {
    // The name ends at the first ']' (which may not be a GBK second byte)
    // or at the line end; what follows the bracket is ignored.
    size_t i = first + 1;
    while (i < content.size() && content[i] != ']') i += win32::IsGbkLead(content[i]) && i + 1 < content.size() ? 2 : 1;
    line.kind = Line::kSection;
    line.name = Trim(content.substr(first + 1, std::min(i, content.size()) - first - 1), kBlanks);
    return line;
  }
  line.kind = Line::kKey;
  size_t eq = content.find('=');
  std::string_view key = content.substr(0, eq == std::string_view::npos ? content.size() : eq);
  line.name = Trim(key, kBlanks);
  line.nameEnd = begin + (line.name.data() - content.data()) + line.name.size();
  if (eq != std::string_view::npos) {
    line.hasEquals = true;
    std::string_view rest = content.substr(eq + 1);
    size_t skip = rest.find_first_not_of(kBlanks);
    line.valueBegin = begin + eq + 1 + (skip == std::string_view::npos ? rest.size() : skip);
    line.value = Trim(rest, kBlanks);
  }
  return line;
}

// A profile file as read: its bytes and their lines. Lines before the first
// section belong to no section and are never keys.
struct Profile {
  bool exists = false;
  std::string text;
  std::vector<Line> lines;

  void Parse() {
    lines.clear();
    std::string_view t = text;
    bool inSection = false;
    for (size_t pos = 0; pos < t.size();) {
      size_t nl = t.find('\n', pos);
      size_t next = nl == std::string_view::npos ? t.size() : nl + 1;
      size_t end = nl == std::string_view::npos ? t.size() : nl;
      if (end > pos && t[end - 1] == '\r' && nl != std::string_view::npos) --end;
      Line line = ParseLine(t, pos, end, next);
      if (line.kind == Line::kSection) inSection = true;
      if (line.kind == Line::kKey && !inSection) line.kind = Line::kOther;
      lines.push_back(line);
      pos = next;
    }
  }

  // The line end new lines get: the file's first one, CRLF for a new file.
  std::string LineEnd() const {
    size_t nl = text.find('\n');
    if (nl == std::string::npos) return "\r\n";
    return nl > 0 && text[nl - 1] == '\r' ? "\r\n" : "\n";
  }

  // Index of the first header of the section, or lines.size().
  size_t FindSection(std::string_view name, size_t from = 0) const {
    for (size_t i = from; i < lines.size(); ++i)
      if (lines[i].kind == Line::kSection && win32::NamesEqual(lines[i].name, name)) return i;
    return lines.size();
  }

  // One past the last line of the section whose header is at index header.
  size_t SectionEnd(size_t header) const {
    size_t i = header + 1;
    while (i < lines.size() && lines[i].kind != Line::kSection) ++i;
    return i;
  }

  // Index of the first line of the key in the section at header, or lines.size().
  size_t FindKey(size_t header, std::string_view key) const {
    size_t end = SectionEnd(header);
    for (size_t i = header + 1; i < end; ++i)
      if (lines[i].kind == Line::kKey && win32::NamesEqual(lines[i].name, key)) return i;
    return lines.size();
  }

  // The value of section/key, unquoted; false when either is missing.
  bool Lookup(std::string_view section, std::string_view key, std::string_view* value) const {
    size_t s = FindSection(section);
    if (s == lines.size()) return false;
    size_t k = FindKey(s, key);
    if (k == lines.size()) return false;
    *value = Unquote(lines[k].value);
    return true;
  }
};

// Reads a regular file; anything else counts as missing.
bool ReadRegularFile(const std::string& path, std::string* text) {
  int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  struct stat st;
  bool ok = fstat(fd, &st) == 0 && S_ISREG(st.st_mode);
  char buffer[65536];
  while (ok) {
    ssize_t n = read(fd, buffer, sizeof buffer);
    if (n > 0) {
      text->append(buffer, size_t(n));
    } else if (n == 0) {
      break;
    } else if (errno != EINTR) {
      ok = false;
    }
  }
  close(fd);
  return ok;
}

Profile Load(const char* fileName) {
  Profile p;
  std::string path = win32::MapPath(fileName);
  p.exists = !path.empty() && ReadRegularFile(path, &p.text);
  if (p.exists)
    p.Parse();
  else
    SetLastError(ERROR_FILE_NOT_FOUND);
  return p;
}

// One string into the caller's buffer: cut to size - 1 bytes.
DWORD CopyString(std::string_view s, char* out, DWORD size) {
  if (s.size() < size) {
    s.copy(out, s.size());
    out[s.size()] = '\0';
    return DWORD(s.size());
  }
  s.copy(out, size - 1);
  out[size - 1] = '\0';
  SetLastError(ERROR_MORE_DATA);
  return size - 1;
}

// Zero-terminated strings and a final zero; when they do not fit, the last
// one is cut and two zeros end the buffer.
DWORD CopyList(const std::vector<std::string_view>& items, char* out, DWORD size) {
  std::string all;
  for (std::string_view item : items) {
    all.append(item);
    all.push_back('\0');
  }
  if (all.empty()) {
    out[0] = '\0';
    if (size >= 2) out[1] = '\0';
    return 0;
  }
  if (all.size() < size) {
    std::memcpy(out, all.data(), all.size());
    out[all.size()] = '\0';
    return DWORD(all.size());
  }
  if (size < 2) {
    out[0] = '\0';
    return 0;
  }
  std::memcpy(out, all.data(), size - 2);
  out[size - 2] = '\0';
  out[size - 1] = '\0';
  SetLastError(ERROR_MORE_DATA);
  return size - 2;
}

// ---- Writing ------------------------------------------------------------------

std::mutex g_writeMutex;

// The file a write must replace: symbolic links are followed to their target.
std::string FollowLinks(std::string path) {
  for (int depth = 0; depth < 40; ++depth) {
    struct stat st;
    if (lstat(path.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return path;
    std::string target(size_t(st.st_size > 0 ? st.st_size : 0) + 256, '\0');
    ssize_t n = readlink(path.c_str(), &target[0], target.size());
    if (n < 0) return path;
    target.resize(size_t(n));
    if (!target.empty() && target[0] == '/') {
      path = target;
    } else {
      size_t slash = path.rfind('/');
      path = slash == std::string::npos ? target : path.substr(0, slash + 1) + target;
    }
  }
  return path;
}

bool WriteAll(int fd, const std::string& data) {
  size_t done = 0;
  while (done < data.size()) {
    ssize_t n = write(fd, data.data() + done, data.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    done += size_t(n);
  }
  return true;
}

// Writes data to a new file beside target and renames it over target.
// old, when the file exists, gives the mode and owner to keep.
bool ReplaceFile(const std::string& target, const std::string& data, const struct stat* old) {
  size_t slash = target.rfind('/');
  std::string dir = slash == std::string::npos ? std::string() : target.substr(0, slash + 1);
  std::string base = slash == std::string::npos ? target : target.substr(slash + 1);
  static std::atomic<unsigned> counter{0};
  std::string temp;
  int fd = -1;
  for (int attempt = 0; attempt < 100 && fd < 0; ++attempt) {
    temp = dir + "." + base + "." + std::to_string(getpid()) + "." + std::to_string(counter++) + ".tmp";
    fd = open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd < 0 && errno != EEXIST) break;
  }
  if (fd < 0) {
    SetLastError(errno == ENOENT ? ERROR_PATH_NOT_FOUND : win32::ErrorFromErrno(errno));
    return false;
  }
  if (old) {
    if (fchown(fd, old->st_uid, old->st_gid) != 0) {
      // Only the owner's own files can keep their owner; the mode still holds.
    }
    fchmod(fd, old->st_mode & 07777);
  }
  bool ok = WriteAll(fd, data) && fsync(fd) == 0;
  int error = errno;
  if (close(fd) != 0 && ok) {
    ok = false;
    error = errno;
  }
  if (ok && rename(temp.c_str(), target.c_str()) != 0) {
    ok = false;
    error = errno;
  }
  if (!ok) {
    unlink(temp.c_str());
    SetLastError(win32::ErrorFromErrno(error));
    return false;
  }
  int dfd = open(dir.empty() ? "." : dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dfd >= 0) {
    fsync(dfd);
    close(dfd);
  }
  return true;
}

// The new text of the file after setting, deleting a key or deleting a section.
std::string Edit(const Profile& p, std::string_view section, const char* keyName, const char* value) {
  const std::string& text = p.text;
  std::string eol = p.LineEnd();
  size_t header = p.FindSection(section);

  if (!keyName) {  // delete every section of that name
    std::string out;
    size_t copied = 0;
    for (size_t h = header; h < p.lines.size(); h = p.FindSection(section, h + 1)) {
      size_t end = p.SectionEnd(h);
      size_t stop = end < p.lines.size() ? p.lines[end].begin : text.size();
      out.append(text, copied, p.lines[h].begin - copied);
      copied = stop;
    }
    out.append(text, copied, std::string::npos);
    return out;
  }

  std::string_view key = TrimParameter(keyName);
  if (!value) {  // delete the key from the section that reads see
    if (header == p.lines.size()) return text;
    std::string out;
    size_t copied = 0;
    for (size_t i = header + 1, end = p.SectionEnd(header); i < end; ++i) {
      if (p.lines[i].kind != Line::kKey || !win32::NamesEqual(p.lines[i].name, key)) continue;
      out.append(text, copied, p.lines[i].begin - copied);
      copied = p.lines[i].next;
    }
    out.append(text, copied, std::string::npos);
    return out;
  }

  std::string entry = std::string(key) + "=" + value;
  if (header == p.lines.size()) {  // a new section at the end
    std::string out = text;
    if (!out.empty() && out.back() != '\n') out += eol;
    out += "[" + std::string(section) + "]" + eol + entry + eol;
    return out;
  }
  size_t k = p.FindKey(header, key);
  if (k < p.lines.size()) {  // replace the value, keep the rest of the line
    const Line& line = p.lines[k];
    if (line.hasEquals)
      return text.substr(0, line.valueBegin) + value + text.substr(line.end);
    return text.substr(0, line.nameEnd) + "=" + value + text.substr(line.end);
  }
  // A new key after the section's last key (or its header).
  size_t after = header;
  for (size_t i = header + 1, end = p.SectionEnd(header); i < end; ++i)
    if (p.lines[i].kind == Line::kKey) after = i;
  const Line& line = p.lines[after];
  if (line.next == line.end)  // the file's last line has no line end
    return text.substr(0, line.end) + eol + entry + text.substr(line.end);
  return text.substr(0, line.next) + entry + eol + text.substr(line.next);
}

}  // namespace

DWORD WINAPI GetPrivateProfileStringA(LPCSTR lpAppName, LPCSTR lpKeyName, LPCSTR lpDefault,
                                      LPSTR lpReturnedString, DWORD nSize, LPCSTR lpFileName) {
  if (!lpReturnedString || nSize == 0) return 0;
  Profile p = Load(lpFileName);
  std::vector<std::string_view> names;
  if (!lpAppName) {
    for (const Line& line : p.lines)
      if (line.kind == Line::kSection) names.push_back(line.name);
    return CopyList(names, lpReturnedString, nSize);
  }
  std::string_view section = TrimParameter(lpAppName);
  if (!lpKeyName) {
    size_t header = p.FindSection(section);
    if (header < p.lines.size())
      for (size_t i = header + 1, end = p.SectionEnd(header); i < end; ++i)
        if (p.lines[i].kind == Line::kKey) names.push_back(p.lines[i].name);
    return CopyList(names, lpReturnedString, nSize);
  }
  std::string_view value;
  if (!p.Lookup(section, TrimParameter(lpKeyName), &value)) {
    // The default loses trailing spaces (only spaces).
    value = lpDefault ? std::string_view(lpDefault) : std::string_view();
    size_t last = value.find_last_not_of(' ');
    value = value.substr(0, last == std::string_view::npos ? 0 : last + 1);
  }
  return CopyString(value, lpReturnedString, nSize);
}

UINT WINAPI GetPrivateProfileIntA(LPCSTR lpAppName, LPCSTR lpKeyName, INT nDefault, LPCSTR lpFileName) {
  if (!lpAppName || !lpKeyName) return UINT(nDefault);
  Profile p = Load(lpFileName);
  std::string_view value;
  if (!p.Lookup(TrimParameter(lpAppName), TrimParameter(lpKeyName), &value) || value.empty())
    return UINT(nDefault);
  // Leading decimal digits with an optional sign, in 32-bit arithmetic:
  // "-1" reads as 4294967295, "12abc" as 12, "abc" and "0x10" as 0.
  size_t i = 0;
  while (i < value.size() && (value[i] == ' ' || value[i] == '\t')) ++i;
  bool negative = false;
  if (i < value.size() && (value[i] == '-' || value[i] == '+')) negative = value[i++] == '-';
  UINT result = 0;
  for (; i < value.size() && value[i] >= '0' && value[i] <= '9'; ++i) result = result * 10u + UINT(value[i] - '0');
  return negative ? 0u - result : result;
}

BOOL WINAPI WritePrivateProfileStringA(LPCSTR lpAppName, LPCSTR lpKeyName, LPCSTR lpString, LPCSTR lpFileName) {
  if (!lpAppName || !lpFileName) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  std::lock_guard<std::mutex> lock(g_writeMutex);
  std::string path = win32::MapPath(lpFileName);
  if (path.empty()) {
    SetLastError(ERROR_PATH_NOT_FOUND);
    return FALSE;
  }
  std::string target = FollowLinks(path);
  struct stat st;
  bool exists = lstat(target.c_str(), &st) == 0;
  // A read-only file stays untouched, whoever we are (a rename would not
  // ask the file's permission).
  if (exists && (!S_ISREG(st.st_mode) || (st.st_mode & 0222) == 0 || access(target.c_str(), W_OK) != 0)) {
    SetLastError(ERROR_ACCESS_DENIED);
    return FALSE;
  }
  Profile p;
  p.exists = exists;
  if (exists && !ReadRegularFile(target, &p.text)) {
    SetLastError(ERROR_ACCESS_DENIED);
    return FALSE;
  }
  p.Parse();
  std::string text = Edit(p, TrimParameter(lpAppName), lpKeyName, lpString);
  if (text == p.text && (exists || text.empty())) return TRUE;
  return ReplaceFile(target, text, exists ? &st : nullptr) ? TRUE : FALSE;
}

namespace win32 {

DWORD ErrorFromErrno(int error) {
  switch (error) {
    case ENOENT:
      return ERROR_FILE_NOT_FOUND;
    case ENOTDIR:
      return ERROR_PATH_NOT_FOUND;
    case EACCES:
    case EPERM:
    case EROFS:
    case EISDIR:
      return ERROR_ACCESS_DENIED;
    case ENOMEM:
      return ERROR_NOT_ENOUGH_MEMORY;
    case ENOSPC:
    case EDQUOT:
    case EFBIG:  // the file may grow no further
      return ERROR_DISK_FULL;
    case ENOEXEC:
      return ERROR_BAD_FORMAT;
    default:
      return ERROR_GEN_FAILURE;
  }
}

}  // namespace win32
