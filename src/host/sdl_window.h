#pragma once

#include <SDL.h>

#include <array>
#include <atomic>
#include <cstdint>
#include <optional>
#include <string>

#include "host/sdl_library.h"
#include "host/window.h"

// The graphics modes in a desktop-sized SDL2 window: display memory through the DAC, scaled by
// the largest whole factor that fits so that every separation keeps its proportion, centred on
// black. Keys in the window become DOS key codes; the speaker is a square wave on the audio
// device.
class SdlWindow final : public GraphicsWindow {
 public:
  SdlWindow() = default;
  SdlWindow(const SdlWindow&) = delete;
  SdlWindow& operator=(const SdlWindow&) = delete;
  ~SdlWindow() override;

  // Loads SDL and starts its video on first use and opens the window; false, with nothing left
  // open, when no display (X11, Wayland or the Linux console) can be had or SDL is missing.
  bool Open(const Video& video) override;
  // Closes the window and the audio device and shuts SDL down.
  void Close() override;
  // Converts the frame through the DAC of this moment and shows it.
  void Present(const Video& video, bool force) override;
  // Text keys as typed, keys without text as control or extended codes, a window close as Esc.
  void PollKeys(Keyboard& keyboard) override;
  // Returns when an event has arrived or the time is up; the event stays for PollKeys.
  void WaitEvent(int timeoutMs) override;
  // Opens the audio device on first use; false when there is none or SDL is missing (remembered,
  // not retried).
  bool ToneOn(uint16_t hz) override;
  void ToneOff() override;
  void SetTitle(const std::string& title) override;
  // Seen through X11, where SDL's driver would let Xlib end the process instead.
  bool DisplayLost() override;

 private:
  // What the audio callback reads; written by ToneOn/ToneOff on the program's thread.
  struct ToneState {
    std::atomic<uint32_t> hz{0};
    uint32_t sampleRate = 0;
    uint32_t phase = 0;  // a period is sampleRate steps; each sample moves hz steps
  };

  // Loads SDL on first use; false when it cannot be loaded.
  bool LoadSdl();
  // Starts SDL's video subsystem; false when it found no display a person can see.
  bool StartVideo();
  void CloseVideo();
  // Whether the window can still be shown: it is open, its display is there and no other
  // program has destroyed it.
  bool Shown();
  bool CreateTexture(uint16_t width, uint16_t height);
  // Puts the texture on the output at the largest whole scale, black around it.
  void Render();
  void HandleEvent(const SDL_Event& event, Keyboard& keyboard);
  void PushKeyWithoutText(const SDL_Keysym& keysym, Keyboard& keyboard);
  bool OpenAudio();
  static void FillTone(void* state, Uint8* stream, int length);

  // Empty until the first window or tone needs it.
  std::optional<SdlLibrary> sdl_;
  SDL_Window* window_ = nullptr;
  SDL_Renderer* renderer_ = nullptr;
  SDL_Texture* texture_ = nullptr;
  uint16_t textureWidth_ = 0;
  uint16_t textureHeight_ = 0;
  Uint64 lastPresentMs_ = 0;
  std::array<uint32_t, 256> colours_{};
  std::optional<SDL_Event> pending_;
  bool displayLost_ = false;
  bool windowDestroyed_ = false;

  SDL_AudioDeviceID audio_ = 0;
  bool audioFailed_ = false;
  ToneState tone_;
};
