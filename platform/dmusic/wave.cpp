#include "wave.h"

#include <SDL.h>
#include <sys/stat.h>

#include <climits>
#include <cstdio>
#include <cstring>
#include <list>
#include <mutex>
#include <unordered_map>

#include <dmusici.h>

namespace dmusic {
namespace {

// A sound file larger than this is refused rather than read whole.
constexpr long long kMaxFileBytes = 256ll << 20;
// Decoded sounds kept for later loads; the least recently used go first.
constexpr size_t kCacheBytes = 64u << 20;
constexpr int kMaxRate = 768000;

struct Entry {
  long long size = 0;
  long long mtimeNs = 0;
  PcmRef pcm;
  std::list<std::string>::iterator use;
};

struct Cache {
  std::mutex mutex;
  std::unordered_map<std::string, Entry> entries;
  std::list<std::string> uses;  // most recent first
  size_t bytes = 0;

  void Drop(std::unordered_map<std::string, Entry>::iterator it) {
    bytes -= it->second.pcm->samples.size() * sizeof(int16_t);
    uses.erase(it->second.use);
    entries.erase(it);
  }
};

Cache& C() {
  static Cache* cache = new Cache;  // sounds may be loaded until the very end
  return *cache;
}

// The file's bytes, at most kMaxFileBytes of them; false when it cannot be
// read or is larger.
bool ReadFile(const std::string& path, std::vector<Uint8>* bytes) {
  FILE* f = std::fopen(path.c_str(), "rb");
  if (!f) return false;
  Uint8 block[65536];
  size_t n;
  bool ok = true;
  while (ok && (n = std::fread(block, 1, sizeof block, f)) > 0) {
    ok = bytes->size() + n <= static_cast<size_t>(kMaxFileBytes);
    if (ok) bytes->insert(bytes->end(), block, block + n);
  }
  ok = ok && !std::ferror(f);
  std::fclose(f);
  return ok;
}

// SDL allocates a chunk's declared length before it reads the chunk, so a
// small file declaring a 4 GB chunk would cost 4 GB. Every chunk length is
// cut to the bytes that follow it: a cut file then reads as far as it goes,
// as SDL reads a cut data chunk. SDL also takes chunks after a bare "WAVE"
// with no RIFF header.
void FitChunksToFile(std::vector<Uint8>* bytes) {
  Uint8* b = bytes->data();
  const size_t n = bytes->size();
  size_t at;
  if (n >= 12 && std::memcmp(b, "RIFF", 4) == 0 && std::memcmp(b + 8, "WAVE", 4) == 0)
    at = 12;
  else if (n >= 4 && std::memcmp(b, "WAVE", 4) == 0)
    at = 4;
  else
    return;
  while (at + 8 <= n) {
    Uint32 field;
    std::memcpy(&field, b + at + 4, sizeof field);
    size_t length = SDL_SwapLE32(field);
    const size_t room = n - at - 8;
    if (length > room) {
      length = room;
      field = SDL_SwapLE32(static_cast<Uint32>(room));
      std::memcpy(b + at + 4, &field, sizeof field);
    }
    at += 8 + length + (length & 1);
  }
}

HRESULT Decode(std::vector<Uint8>& bytes, Pcm* pcm) {
  FitChunksToFile(&bytes);
  SDL_AudioSpec spec;
  Uint8* data = nullptr;
  Uint32 length = 0;
  SDL_RWops* rw = SDL_RWFromConstMem(bytes.data(), static_cast<int>(bytes.size()));
  if (!rw || !SDL_LoadWAV_RW(rw, 1, &spec, &data, &length)) return DMUS_E_LOADER_FORMATNOTSUPPORTED;
  HRESULT hr = DMUS_E_LOADER_FORMATNOTSUPPORTED;
  SDL_AudioCVT cvt;
  if (spec.freq > 0 && spec.freq <= kMaxRate && spec.channels > 0 &&
      SDL_BuildAudioCVT(&cvt, spec.format, spec.channels, spec.freq, AUDIO_S16SYS, 1, spec.freq) >= 0 &&
      cvt.len_mult > 0 && length <= static_cast<Uint32>(INT_MAX / cvt.len_mult)) {
    // Whole sample frames only: a cut last frame is dropped.
    const Uint32 frame = SDL_AUDIO_BITSIZE(spec.format) / 8 * spec.channels;
    cvt.len = static_cast<int>(frame ? length - length % frame : 0);
    std::vector<Uint8> work(static_cast<size_t>(cvt.len) * static_cast<size_t>(cvt.len_mult) + 1);
    if (cvt.len > 0) std::memcpy(work.data(), data, static_cast<size_t>(cvt.len));  // data is null for no samples
    cvt.buf = work.data();
    if (cvt.needed ? SDL_ConvertAudio(&cvt) == 0 : (cvt.len_cvt = cvt.len, true)) {
      pcm->samples.resize(static_cast<size_t>(cvt.len_cvt) / sizeof(int16_t));
      if (!pcm->samples.empty())
        std::memcpy(pcm->samples.data(), work.data(), pcm->samples.size() * sizeof(int16_t));
      pcm->rate = static_cast<uint32_t>(spec.freq);
      hr = S_OK;
    }
  }
  SDL_FreeWAV(data);
  return hr;
}

}  // namespace

HRESULT LoadWave(const std::string& nativePath, PcmRef* out) {
  out->reset();
  struct stat st;
  if (stat(nativePath.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return DMUS_E_LOADER_FAILEDOPEN;
  if (st.st_size > kMaxFileBytes) return DMUS_E_LOADER_FORMATNOTSUPPORTED;
  const long long mtimeNs = static_cast<long long>(st.st_mtim.tv_sec) * 1000000000ll + st.st_mtim.tv_nsec;
  Cache& cache = C();
  {
    std::lock_guard<std::mutex> lock(cache.mutex);
    auto it = cache.entries.find(nativePath);
    if (it != cache.entries.end()) {
      if (it->second.size == st.st_size && it->second.mtimeNs == mtimeNs) {
        cache.uses.splice(cache.uses.begin(), cache.uses, it->second.use);
        *out = it->second.pcm;
        return S_OK;
      }
      cache.Drop(it);
    }
  }
  std::vector<Uint8> bytes;
  if (!ReadFile(nativePath, &bytes)) return DMUS_E_LOADER_FAILEDOPEN;
  auto pcm = std::make_shared<Pcm>();
  const HRESULT hr = Decode(bytes, pcm.get());
  if (FAILED(hr)) return hr;
  *out = pcm;
  std::lock_guard<std::mutex> lock(cache.mutex);
  auto it = cache.entries.find(nativePath);
  if (it != cache.entries.end()) cache.Drop(it);
  cache.uses.push_front(nativePath);
  cache.entries[nativePath] = Entry{st.st_size, mtimeNs, pcm, cache.uses.begin()};
  cache.bytes += pcm->samples.size() * sizeof(int16_t);
  while (cache.bytes > kCacheBytes && cache.uses.size() > 1) cache.Drop(cache.entries.find(cache.uses.back()));
  return S_OK;
}

void ClearWaveCache() {
  Cache& cache = C();
  std::lock_guard<std::mutex> lock(cache.mutex);
  cache.entries.clear();
  cache.uses.clear();
  cache.bytes = 0;
}

}  // namespace dmusic
