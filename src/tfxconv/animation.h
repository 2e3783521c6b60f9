#pragma once
// tfxconv's animated pictures: GIF (giflib), animated WebP (libwebp's
// animation decoder) and APNG (our own walk of its chunks, each frame
// decoded by libpng as a PNG of its own). Frames are composed one at a time
// on one canvas, with the file's disposal and blending: memory stays that of
// the canvas, a copy of it and one frame, whatever the number of frames. The
// canvas is refused when larger than any picture tfxconv reads.

#include <memory>
#include <string>

#include "tfxconv/picture_decode.h"
#include "tfxconv/picture_input.h"

namespace tfxconv {

class Animation {
public:
    virtual ~Animation() = default;

    // Composes the next frame on the canvas. False at the end (error empty)
    // or when the frame cannot be decoded (error holds the one-line reason).
    virtual bool next(std::string& error) = 0;
    // Goes back to before the first frame.
    virtual void restart() = 0;

    // The canvas as the last frame left it: straight (not premultiplied) RGBA.
    const detail::Samples& canvas() const { return canvas_; }
    // How long the last frame composed is shown, as the file says, in
    // milliseconds (the player decides what a zero delay means).
    int delayMs() const { return delayMs_; }
    // The frames the file holds.
    int frameCount() const { return frameCount_; }
    // How many times the file asks to be played; 0: for ever.
    int plays() const { return plays_; }

protected:
    detail::Samples canvas_;
    int delayMs_ = 0;
    int frameCount_ = 0;
    int plays_ = 1;
};

// When `source` holds an animation (a GIF of more than one frame, a WebP
// marked animated, a PNG with an animation control chunk of more than one
// frame), opens it into `animation`; `name` names the input in messages.
// Leaves `animation` empty for any other picture, which readPicture then
// reads from the same source. False with a one-line reason when it is an
// animation that cannot be played: cut short, damaged, too large. The
// animation reads the source's bytes: the source must outlive it.
bool openAnimation(ByteSource& source, const std::string& name, std::unique_ptr<Animation>& animation,
                   std::string& error);

}  // namespace tfxconv
