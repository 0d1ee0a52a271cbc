// Form positions are kept in twips as the forms were drawn; 15 twips are one pixel at 96 dpi.
#pragma once

#include <QRect>

namespace sorvani {

constexpr int kTwipsPerPixel = 15;

constexpr int TwipsToPixels(int twips) {
  return twips / kTwipsPerPixel;
}

// left, top, width, height in twips, as pixels.
inline QRect TwipsRect(int left, int top, int width, int height) {
  return {TwipsToPixels(left), TwipsToPixels(top), TwipsToPixels(width), TwipsToPixels(height)};
}

}  // namespace sorvani
