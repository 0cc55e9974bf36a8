#include "VantorString.h"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <string>

#include "VantorError.h"

namespace {

// Copies a piece of text into a bounded buffer; true when all of it fitted.
bool CopyPiece(char* dst, size_t size, const std::string& piece) {
  if (!dst) return true;
  const unsigned int room = size > UINT_MAX ? UINT_MAX : static_cast<unsigned int>(size);
  return CopyTextBounded(dst, room, piece.c_str()) == piece.size();
}

char* NewText(const char* begin, size_t length) {
  char* text = new char[length + 1];
  std::memcpy(text, begin, length);
  text[length] = '\0';
  return text;
}

}  // namespace

void SplitPath(const char* szPath, char* szFolder, size_t uFolderSize, char* szName, size_t uNameSize,
               char* szExtension, size_t uExtensionSize) {
  if (!szPath) return;
  const std::string path(szPath);
  const size_t slash = path.rfind('\\');
  const size_t nameStart = slash == std::string::npos ? 0 : slash + 1;
  const size_t dot = path.rfind('.');
  // A '.' inside the folder part (".\Model\arrow") starts no extension.
  const bool hasExtension = dot != std::string::npos && dot >= nameStart;
  const size_t nameEnd = hasExtension ? dot : path.size();
  CopyPiece(szFolder, uFolderSize, path.substr(0, nameStart));
  CopyPiece(szName, uNameSize, path.substr(nameStart, nameEnd - nameStart));
  CopyPiece(szExtension, uExtensionSize, hasExtension ? path.substr(dot) : std::string());
}

bool InsertString(char* szDest, size_t uDestSize, const char* szSource, const char* szInsert,
                  unsigned int uPosition) {
  if (!szDest) return false;
  // Built aside first: the source or the insert may be the destination itself.
  std::string source(szSource ? szSource : "");
  if (uPosition > source.size()) uPosition = static_cast<unsigned int>(source.size());
  source.insert(uPosition, szInsert ? szInsert : "");
  return CopyPiece(szDest, uDestSize, source);
}

int SplitString(const char* szText, char* pWords[], char cDelimiter) {
  if (!szText) return -1;
  int count = 0;
  const char* p = szText;
  while (*p) {
    while (*p && *p == cDelimiter) ++p;
    const char* start = p;
    while (*p && *p != cDelimiter) ++p;
    if (p > start) pWords[count++] = NewText(start, static_cast<size_t>(p - start));
  }
  return count;
}

int GetDigit(int iValue, unsigned int i, unsigned int uWidth) {
  if (i >= uWidth) return 0;
  long long v = iValue;
  if (v < 0) v = -v;
  for (unsigned int k = 0; k < i && v > 0; ++k) v /= 10;
  return static_cast<int>(v % 10);
}

bool ReadWholeNumber(const char* szText, unsigned long uMax, unsigned long* pValue) {
  if (!szText || !*szText || std::strspn(szText, "0123456789") != std::strlen(szText)) return false;
  errno = 0;
  const unsigned long v = std::strtoul(szText, nullptr, 10);
  if (errno != 0 || v > uMax) return false;
  *pValue = v;
  return true;
}

// ---- CVantorWordList ---------------------------------------------------------

CVantorWordList::CVantorWordList() : szName(nullptr), pWords(nullptr), dwCount(0) {}

CVantorWordList::~CVantorWordList() { Clear(); }

int CVantorWordList::Set(const char* szNewName, const char* szText) {
  if (!szNewName || !szText) return -1;
  Clear();
  int blanks = 0;
  for (const char* p = szText; *p; ++p)
    if (*p == ' ') ++blanks;
  pWords = new char*[static_cast<size_t>(blanks) + 1];
  szName = NewText(szNewName, std::strlen(szNewName));
  dwCount = static_cast<unsigned int>(SplitString(szText, pWords, ' '));
  return static_cast<unsigned int>(blanks) == dwCount ? blanks : -1;
}

const char* CVantorWordList::Get(unsigned int i) const { return i < dwCount ? pWords[i] : nullptr; }

int CVantorWordList::Find(const char* szWord) const {
  if (!szWord) return -1;
  for (unsigned int i = 0; i < dwCount; ++i)
    if (std::strcmp(pWords[i], szWord) == 0) return static_cast<int>(i);
  return -1;
}

void CVantorWordList::Clear() {
  for (unsigned int i = 0; i < dwCount; ++i) delete[] pWords[i];
  delete[] pWords;
  delete[] szName;
  szName = nullptr;
  pWords = nullptr;
  dwCount = 0;
}
