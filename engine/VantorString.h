// The engine's text functions and the word list. Texts are zero-terminated
// GBK byte strings; every search is byte-wise. Outputs are bounded: a part
// that does not fit is cut (never inside a double-byte character) and
// still zero-terminated.
#pragma once

#include <cstddef>

// Splits a path at its last '\' and its last '.': folder (with the '\'),
// name (without the extension) and extension (with the '.'). Each output may
// be null (its size is then ignored); a null path leaves every output
// untouched.
void SplitPath(const char* szPath, char* szFolder, size_t uFolderSize, char* szName, size_t uNameSize,
               char* szExtension, size_t uExtensionSize);

// szDest := the first uPosition bytes of szSource, szInsert, the rest of
// szSource; a position past the end of szSource appends. The inputs may
// overlap szDest. False when the result had to be cut to fit uDestSize
// bytes (or szDest is null).
bool InsertString(char* szDest, size_t uDestSize, const char* szSource, const char* szInsert, unsigned int uPosition);

// Splits szText at every szDelimiter, skipping empty pieces; each piece is a
// new[] text stored in pWords (which has room for every piece) and owned by
// the caller. Returns the number of pieces, or -1 for a null text.
int SplitString(const char* szText, char* pWords[], char cDelimiter);

// Decimal digit i (0 = units) of the value written right-aligned in a field
// of uWidth characters padded with '0'. A minus sign, and any position
// outside the field, read as 0.
int GetDigit(int iValue, unsigned int i, unsigned int uWidth);

// A whole decimal number of digits only, from 0 to uMax, as a setting is
// written: no sign, no blanks, nothing after it. False for a null text.
bool ReadWholeNumber(const char* szText, unsigned long uMax, unsigned long* pValue);

// A named list of words split from one text at blanks.
class CVantorWordList {
 public:
  CVantorWordList();
  ~CVantorWordList();
  CVantorWordList(const CVantorWordList&) = delete;
  CVantorWordList& operator=(const CVantorWordList&) = delete;

  // Fills the list (replacing what it held). Returns the number of blanks
  // in szText when it equals the number of words, otherwise -1; -1 also for
  // a null argument.
  int Set(const char* szName, const char* szText);
  // Word i, or null when i is not below the count.
  const char* Get(unsigned int i) const;
  // Index of the first word equal to szWord, or -1.
  int Find(const char* szWord) const;
  void Clear();

  const char* GetName() const { return szName; }
  unsigned int GetCount() const { return dwCount; }

 private:
  char* szName;
  char** pWords;
  unsigned int dwCount;
};
