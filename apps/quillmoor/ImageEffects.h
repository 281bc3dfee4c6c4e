#pragma once
// The desktop's drawing of the engine's image effect beyond the vignette (which the HUD paints):
// chromatic aberration, the colour fringes of a cheap lens. The 3D view just drawn is copied to
// a texture and drawn back with its red channel pushed outwards from the centre and its blue
// channel pulled in, by an amount that grows with the effect's strength. Main thread, with the
// window's GL context current.
#include <string>

namespace desktop {

class ChromaticAberration {
public:
    ChromaticAberration() = default;
    ~ChromaticAberration();
    ChromaticAberration(const ChromaticAberration&) = delete;
    ChromaticAberration& operator=(const ChromaticAberration&) = delete;

    /// Builds the shader; false with `error` when the context cannot.
    bool Init(std::string* error);
    /// Fringes the frame in the default framebuffer (`width` × `height` pixels) at `strength`
    /// (the image effect's 0..1). Nothing when the fringe would be under a pixel at the screen's
    /// edge (the resting look costs nothing), or before Init succeeded.
    void Apply(int width, int height, float strength);

    /// Fraction of the distance from the centre by which the red and blue channels move at
    /// strength 1.
    static constexpr float kMaxShift = 0.012f;

private:
    unsigned program_ = 0, vao_ = 0, texture_ = 0;
    int texW_ = 0, texH_ = 0;
    int shiftLocation_ = -1;
};

}  // namespace desktop
