// Pictures on pages: decoding image files upright, inserting them, and turning placed objects
// upright on rotated pages.
#pragma once
#include <windows.h>
#include <string>
#include <fpdfview.h>

// Decodes page `frame` of an image file into a new 32-bit PDFium bitmap with alpha, turned upright by its
// EXIF orientation; width and height receive its size. The caller destroys the bitmap. Null when the file
// cannot be decoded, has no such page, any GDI+ step fails, or the picture exceeds the pixel budget.
FPDF_BITMAP LoadImageBitmap(const std::wstring& path, int& width, int& height, int frame = 0);
// Pages of an image file: the frames of a multi-page TIFF, 1 for other pictures; 0 when it cannot be decoded.
int ImageFrameCount(const std::wstring& path);
// A new image object of doc holding page `frame` of the image file upright on the unit square, so that
// FPDFPageObj_Transform(obj, w, 0, 0, h, x, y) places it; width and height receive its upright size in
// pixels. A JPEG file goes in with its own bytes, turned by the matrix; a picture without transparency
// goes in without a soft mask. The caller inserts or destroys the object; null when the file cannot be used.
FPDF_PAGEOBJECT NewImageObject(FPDF_DOCUMENT doc, const std::wstring& path, int frame, int& width, int& height);
// GDI+ RotateFlipType for an EXIF orientation value; 0 (RotateNoneFlipNone) for 0, 1 and above 8.
int OrientationFlip(int orientation);

// Places the image file on the current page, centred in the visible part of the page and at most
// `fraction` of the page width wide, as a new selected object group; true when placed.
bool InsertImagePath(const std::wstring& path, double fraction);
// The Insert image command: asks for a file and places it at 0.4 of the page width.
// (Declared with the editing entry points in editing.h.)

// Turns a new object about (cx, cy) by the page's display rotation, so that it shows upright.
void TurnUpright(int page, FPDF_PAGEOBJECT obj, double cx, double cy);
