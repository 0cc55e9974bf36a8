#include "test_process.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

extern char** environ;

namespace testsupport {

Process::Process(const std::string& program, const std::string& workDir, const std::vector<std::string>& env) {
  int pipeFds[2];
  if (pipe(pipeFds) != 0) return;
  // The given variables replace inherited ones of the same name; a name
  // alone removes the inherited one.
  auto nameOf = [](const std::string& var) { return var.substr(0, var.find('=')); };
  std::vector<std::string> envStore;
  for (const auto& mine : env)
    if (mine.find('=') != std::string::npos) envStore.push_back(mine);
  for (char** e = environ; *e; ++e) {
    std::string var = *e;
    bool given = false;
    for (const auto& mine : env) given = given || nameOf(mine) == nameOf(var);
    if (!given) envStore.push_back(var);
  }
  std::vector<char*> envp;
  for (auto& e : envStore) envp.push_back(e.data());
  envp.push_back(nullptr);

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, pipeFds[1], 2);
  posix_spawn_file_actions_addclose(&actions, pipeFds[0]);
  posix_spawn_file_actions_addclose(&actions, pipeFds[1]);
  posix_spawn_file_actions_addchdir_np(&actions, workDir.c_str());
  std::string prog = program;
  char* argv[] = {prog.data(), nullptr};
  pid_t pid = -1;
  if (posix_spawn(&pid, prog.c_str(), &actions, nullptr, argv, envp.data()) == 0) pid_ = pid;
  posix_spawn_file_actions_destroy(&actions);
  close(pipeFds[1]);
  errFd_ = pipeFds[0];
  fcntl(errFd_, F_SETFL, O_NONBLOCK);
}

Process::~Process() {
  if (pid_ > 0 && !done_) {
    kill(pid_, SIGKILL);
    waitpid(pid_, nullptr, 0);
  }
  if (errFd_ >= 0) close(errFd_);
}

void Process::Drain() {
  char buf[4096];
  ssize_t n;
  while ((n = read(errFd_, buf, sizeof(buf))) > 0) err_.append(buf, static_cast<size_t>(n));
}

bool Process::Running() {
  if (pid_ <= 0 || done_) return false;
  Drain();
  if (waitpid(pid_, &status_, WNOHANG) == pid_) done_ = true;
  return !done_;
}

ProcessResult Process::Wait(int timeoutMs) {
  ProcessResult result;
  auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  while (Running() && std::chrono::steady_clock::now() < deadline) {
    pollfd p = {errFd_, POLLIN, 0};
    poll(&p, 1, 20);
  }
  if (!done_ && pid_ > 0) {
    kill(pid_, SIGKILL);
    waitpid(pid_, &status_, 0);
    done_ = true;
    status_ = -1;
  }
  Drain();
  result.stdErr = err_;
  if (status_ != -1 && WIFEXITED(status_)) result.exitCode = WEXITSTATUS(status_);
  return result;
}

TempDir::TempDir() {
  std::string tmpl = (std::filesystem::temp_directory_path() / "korrin-test-XXXXXX").string();
  if (mkdtemp(tmpl.data())) path_ = tmpl;
}

TempDir::~TempDir() {
  if (path_.empty()) return;
  std::error_code ec;
  std::filesystem::permissions(path_, std::filesystem::perms::owner_all, std::filesystem::perm_options::add, ec);
  std::filesystem::remove_all(path_, ec);
}

std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

void WriteFile(const std::string& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << bytes;
}

bool FileExists(const std::string& path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0;
}

}  // namespace testsupport
