// A 32-bit pixel buffer of our own: the drawing surface for thumbnails and the preview.
// Pixels are 0xAARRGGBB words, row by row, so a Qt image can wrap the buffer without copying.
#pragma once

#include <cstdint>
#include <vector>

namespace psdkvx {

struct TRect {
    int Left = 0;
    int Top = 0;
    int Right = 0;  // exclusive
    int Bottom = 0; // exclusive
};

inline constexpr std::uint32_t RGB32(std::uint8_t r, std::uint8_t g, std::uint8_t b) {
    return 0xFF000000u | (std::uint32_t{r} << 16) | (std::uint32_t{g} << 8) | std::uint32_t{b};
}

class TBitmap32 {
  public:
    TBitmap32() = default;
    // Throws std::bad_alloc (or std::length_error) when the buffer cannot be provided.
    TBitmap32(int width, int height, std::uint32_t fill = RGB32(0, 0, 0));

    int Width() const { return width_; }
    int Height() const { return height_; }
    std::uint32_t* Row(int y) { return pixels_.data() + static_cast<std::size_t>(y) * width_; }
    const std::uint32_t* Row(int y) const { return pixels_.data() + static_cast<std::size_t>(y) * width_; }
    std::uint32_t Pixel(int x, int y) const { return Row(y)[x]; }
    void SetPixel(int x, int y, std::uint32_t value) { Row(y)[x] = value; }
    std::uint32_t* Bits() { return pixels_.data(); }
    const std::uint32_t* Bits() const { return pixels_.data(); }

  private:
    int width_ = 0;
    int height_ = 0;
    std::vector<std::uint32_t> pixels_;
};

} // namespace psdkvx
