// CVantorAudio: the sound table. A fixed number of slots, each holding one
// sound loaded from a WAV file (a DirectMusic segment), addressed by index
// or found by name, played on its own 3D audio path or on the performance's
// default path, with per-slot parameters and one 3D listener whose changes
// wait for the next Set with VNT_AUDIO_3D | VNT_AUDIO_LISTENER.
//
// The 3D settings of a Set reach the mixer together, never one at a time;
// between BeginUpdate and CommitUpdate every 3D setting, listener change
// and play waits, and the commit makes the whole update heard at once.
#pragma once

#include <windows.h>
#include <dmusici.h>

#include <utility>
#include <vector>

#include "VantorError.h"

#define VNT_AUDIO_REPEAT 0x001
#define VNT_AUDIO_BUFFER 0x002
#define VNT_AUDIO_3D 0x004
#define VNT_AUDIO_CONEANGLES 0x010
#define VNT_AUDIO_CONEORIENTATION 0x020
#define VNT_AUDIO_DISTANCE 0x040
#define VNT_AUDIO_VELOCITY 0x080
#define VNT_AUDIO_LISTENER 0x100

// SetListener kinds.
#define VNT_LISTENER_POSITION 0
#define VNT_LISTENER_FRONT 1
#define VNT_LISTENER_FACTORS 2  // distance, Doppler, rolloff

// Longest full file name and generated slot name, terminating zero included.
#define VNT_AUDIO_PATH_SIZE 260
#define VNT_AUDIO_NAME_SIZE 255

struct VNT_AUDIO_VECTOR {
  float x, y, z;
};

struct VNT_AUDIO_PARAMETER {
  LONG lLoopStart;  // music time
  LONG lLoopEnd;
  DWORD dwRepeats;  // 0xFFFFFFFF: without end
  float fX;         // pan with VNT_AUDIO_BUFFER, 3D x with VNT_AUDIO_3D
  float fY;         // volume (hundredths of a decibel), 3D y
  float fZ;         // frequency (Hz, 0 = the sound's own), 3D z
  float fMinDistance;
  float fMaxDistance;
  VNT_AUDIO_VECTOR vConeOrientation;
  DWORD dwInsideConeAngle;  // degrees
  DWORD dwOutsideConeAngle;
  VNT_AUDIO_VECTOR vVelocity;
};
static_assert(sizeof(VNT_AUDIO_PARAMETER) == 64, "VNT_AUDIO_PARAMETER is 64 bytes");

struct VNT_AUDIO_SLOT {
  DWORD dwFlags;
  char* szPath;  // full file name; the slot is free exactly when it is null
  char* szName;
  IDirectMusicSegment8* pSegment;
  IDirectMusicAudioPath8* pAudioPath;  // null: plays on the default path
  VNT_AUDIO_PARAMETER* pParameter;
};

class CVantorAudio {
 public:
  CVantorAudio();
  ~CVantorAudio();
  CVantorAudio(const CVantorAudio&) = delete;
  CVantorAudio& operator=(const CVantorAudio&) = delete;

  // Once: n slots, the loader and the performance with a default 3D path.
  // With no sound device the table works and stays silent.
  VNTRESULT Initialize(HWND hWnd, int n);
  void SetSearchPath(const char* szPath);
  // Loads szFile into the first free slot. *piIndex (may be null) is the
  // slot, or -1 whenever the sound could not be added; a failed add leaves
  // no slot used.
  VNTRESULT Add(const char* szFile, const char* szName, DWORD dwFlags, const VNT_AUDIO_PARAMETER* pAudioParameter,
                int* piIndex);
  VNTRESULT Play(int iNO, bool bSecondary);
  VNTRESULT Set(int iNO, DWORD dwFlags, const VNT_AUDIO_PARAMETER* pAudioParameter);
  VNTRESULT SetPosition(int iNO, float x, float y, float z);
  VNTRESULT SetRepeat(int iNO, DWORD dwRepeats, int iLoopStart, int iLoopEnd);
  // Stops every play of the slot's sound.
  VNTRESULT Stop(int iNO);
  // Empties the slot; its plays stop with it.
  VNTRESULT Delete(int iNO);
  int Find(const char* szName) const;
  // Copies the slot's stored record (zeros when it has none).
  VNTRESULT Get(int iNO, VNT_AUDIO_PARAMETER* pAudioParameter);
  VNTRESULT SetListener(int iKind, float a, float b, float c);
  VNTRESULT TranslateResult(HRESULT hr);
  // Opens an update: 3D settings, listener changes and plays wait for its
  // commit. Updates nest; the outermost commit makes them heard.
  void BeginUpdate();
  // Closes an update; the outermost one sends the listener's pending
  // changes, commits every waiting setting and starts the waiting plays.
  VNTRESULT CommitUpdate();

  IDirectMusicLoader8* pLoader;
  IDirectMusicPerformance8* pPerformance;
  IDirectMusic* pMusic;
  IDirectSound* pSound;
  IDirectSound3DListener* pListener;
  char* szSearchPath;
  VNT_AUDIO_SLOT* pSlots;
  int iCount;
  VNT_AUDIO_VECTOR vListenerPosition;
  VNT_AUDIO_VECTOR vListenerFront;
  float fDistanceFactor;
  float fDopplerFactor;
  float fRolloffFactor;
  BYTE bPositionDirty;
  BYTE bFrontDirty;
  BYTE bFactorsDirty;
  int iUpdateDepth;  // open updates

 private:
  bool ValidIndex(int iNO) const { return iNO >= 0 && iNO < iCount; }
  void FreeSlot(VNT_AUDIO_SLOT& slot);
  void DropWaitingPlays(int iNO);
  // The listener through the slot's path into pListener.
  HRESULT FetchListener(IDirectMusicAudioPath8* pPath);
  // Sends the listener's pending changes as deferred settings.
  void SendListener();
  HRESULT StartPlay(int iNO, bool bSecondary);

  std::vector<std::pair<int, bool>> waitingPlays_;  // (slot, secondary)
};
