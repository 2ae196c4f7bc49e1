// Services built on other branches, declared here until they arrive.
#pragma once
#include <cstdint>
#include <string>
#include <vector>
#include <fpdfview.h>

std::vector<int> ParsePages(const std::wstring& text, int count);
std::vector<uint8_t> JpegFromBits(const uint8_t* bits, int width, int height, int stride, int bytesPerPixel,
                                  int outWidth, int outHeight, int quality);
