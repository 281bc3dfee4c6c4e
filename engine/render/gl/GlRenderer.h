#pragma once
// The OpenGL 3.3 core renderer of the desktop build. It draws what the headless render data
// describes (Render.h): the active camera's view of every MeshRenderer with a directional light,
// shadow mapping, a sky gradient and distance fog (from the shown level's Environment, else the
// scene's Light and the camera), particles as camera-facing billboards, and
// then screen-space Canvas2D batches on top. It needs a current OpenGL 3.3 core context (made by
// the caller, e.g. with SDL) for its whole life; no GL or window type appears in this header.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/render/Render.h"
#include "engine/render/gl/Canvas2D.h"
#include "engine/render/gl/Font.h"

namespace engine {

struct RenderStats {
    int drawCalls = 0;
    int triangles = 0;
    int particles = 0;
    int pointLights = 0;
};

class GlRenderer {
public:
    GlRenderer();
    ~GlRenderer();
    GlRenderer(const GlRenderer&) = delete;
    GlRenderer& operator=(const GlRenderer&) = delete;

    /// Compiles shaders and makes buffers. False with `error` on a context that can't run them.
    bool Init(std::string* error);
    /// Uploads the font atlas (call again when the font changes).
    void SetFont(const Font* font);

    /// Clears the window-sized framebuffer and draws the scene from its active camera. Without a
    /// camera the frame is a plain dark background.
    void RenderScene(const Engine& engine, int width, int height);
    /// Draws a canvas's batches over what is there (alpha blended, no depth).
    void DrawCanvas(const Canvas2D& canvas, int width, int height);
    /// Reads the framebuffer back as RGBA rows from the top.
    std::vector<std::uint8_t> ReadPixels(int width, int height);

    const RenderStats& stats() const { return stats_; }
    /// The view and projection of the last RenderScene (for world-space interface placement).
    const Mat4& lastView() const { return lastView_; }
    const Mat4& lastProjection() const { return lastProjection_; }
    bool hadCamera() const { return hadCamera_; }

    /// Shadow-map resolution; 0 turns shadows off.
    void SetShadowMapSize(int size);
    /// Pitches the eye up by this many degrees for the next frames (recoil); 0 is none.
    void SetViewKick(float degrees) { viewKick_ = degrees; }

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
    RenderStats stats_;
    Mat4 lastView_{1}, lastProjection_{1};
    bool hadCamera_ = false;
    float viewKick_ = 0;
};

}  // namespace engine
