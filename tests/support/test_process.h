// Runs a program in a folder with extra environment and captures its
// standard error and exit code.
#pragma once

#include <string>
#include <vector>

namespace testsupport {

struct ProcessResult {
  int exitCode = -1;      // -1 when it did not end normally
  std::string stdErr;
};

class Process {
 public:
  // env: "NAME=value" sets a variable over the inherited one, "NAME" alone
  // removes the inherited one.
  Process(const std::string& program, const std::string& workDir, const std::vector<std::string>& env);
  ~Process();
  bool Started() const { return pid_ > 0; }
  // Waits up to timeoutMs; kills the program when it takes longer.
  ProcessResult Wait(int timeoutMs);
  bool Running();
  int Pid() const { return pid_; }

 private:
  int pid_ = -1;
  int errFd_ = -1;
  std::string err_;
  int status_ = -1;
  bool done_ = false;
  void Drain();
};

// A fresh empty folder under the system's temporary folder, removed with the object.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  const std::string& path() const { return path_; }
  std::string File(const std::string& name) const { return path_ + "/" + name; }

 private:
  std::string path_;
};

std::string ReadFile(const std::string& path);
void WriteFile(const std::string& path, const std::string& bytes);
bool FileExists(const std::string& path);

}  // namespace testsupport
