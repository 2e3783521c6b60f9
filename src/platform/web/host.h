#pragma once
// What the page does for the core: the functions of host.js, which hand each
// call to the page's own object (Module.pwHost). The core calls these and
// nothing else of the browser.

#include <cstddef>
#include <cstdint>

extern "C" {
// Shows an RGBA picture of `canvasWidth` x `canvasHeight` device pixels drawn
// for music time `timeMs`, of which only the `count` boxes in `boxes` (x, y,
// width, height each) changed.
void pw_host_present(const std::uint8_t* rgba, int canvasWidth, int canvasHeight, std::uint32_t timeMs,
                     const std::int32_t* boxes, int count);
void pw_host_set_title(const char* text, std::size_t length);
// A failure, in the program's words, shown on the page.
void pw_host_failure(const char* text, std::size_t length);

// Nonzero when the page has a way to play sound.
int pw_host_audio_available();
// Nonzero when the music file the core reads is the whole music, zero when it
// is its opening part and the rest is still coming.
int pw_host_music_whole();
// Starts the music from its beginning.
void pw_host_music_start();
// Milliseconds of music heard since the start: the audio context's time since
// then, less its output latency. Negative while the first sound is on its way.
double pw_host_music_heard_ms();
// Nonzero once the music has played out.
int pw_host_music_ended();
void pw_host_music_stop();

// A recorded frame: its music time and the 4000 cells.
void pw_host_frame(std::uint32_t timeMs, const std::uint16_t* cells);
}
