// A working folder laid out as the game reads it: links to the data's
// Effect folder and stage files and to the generated Model, Texture and
// Sound folders, copies of Planes.rul and Config.cfg (the launch gate open).
// The Stage folder is a real one, so that a test can add stage files.
#pragma once

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "test_process.h"

namespace testsupport {

// The profile text with the value of key set on the key's own line (the
// text unchanged when it has no such key).
inline std::string SetProfileValue(std::string text, const std::string& key, const std::string& value) {
  const size_t at = text.find(key + "=");
  if (at == std::string::npos) return text;
  const size_t end = text.find_first_of("\r\n", at);
  text.replace(at, end == std::string::npos ? std::string::npos : end - at, key + "=" + value);
  return text;
}

// The number after key= in a profile file, -1 when it is not there.
inline int ProfileNumber(const std::string& path, const std::string& key) {
  const std::string text = ReadFile(path);
  const size_t at = text.find(key + "=");
  return at == std::string::npos ? -1 : std::atoi(text.c_str() + at + key.size() + 1);
}

inline std::string OpenGate(std::string config, int iStage) {
  config = SetProfileValue(config, "Accept", "1");
  return SetProfileValue(config, "Stage", std::to_string(iStage));
}

// The display mode in the folder's Config.cfg (small frames keep runs short).
inline void SetDisplaySize(const std::string& dir, int width, int height) {
  const std::string path = dir + "/Config.cfg";
  std::string config = SetProfileValue(ReadFile(path), "Resolution_Width", std::to_string(width));
  WriteFile(path, SetProfileValue(config, "Resolution_Height", std::to_string(height)));
}

// The file a scripted run saves the frame drawn after a tick to.
inline std::string FrameFile(int tick) {
  char name[32];
  std::snprintf(name, sizeof(name), "frame_%06d.png", tick);
  return name;
}

inline void LayOutGameFolder(const std::string& dir, const std::string& source, const std::string& assets,
                             int iStage) {
  namespace fs = std::filesystem;
  std::error_code ec;
  for (const char* sub : {"Model", "Texture", "Sound"}) fs::create_directory_symlink(assets + "/" + sub, dir + "/" + sub, ec);
  fs::create_directory_symlink(source + "/data/Effect", dir + "/Effect", ec);
  fs::create_directory(dir + "/Stage", ec);
  for (const auto& e : fs::directory_iterator(source + "/data/Stage", ec))
    fs::create_symlink(e.path(), dir + "/Stage/" + e.path().filename().string(), ec);
  WriteFile(dir + "/Planes.rul", ReadFile(source + "/data/Planes.rul"));
  WriteFile(dir + "/Config.cfg", OpenGate(ReadFile(source + "/data/Config.cfg"), iStage));
}

}  // namespace testsupport
