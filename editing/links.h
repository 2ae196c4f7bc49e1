// Links: the link under a point, following it, creating a link over a rectangle, removing one.
#pragma once
#include <windows.h>
#include <fpdfview.h>
#include "core/app_types.h"

// LinkAt, CtxLink and RemoveCtxLink are declared in editing/editing.h (the shell calls them).

// Jumps to a page of the document (with a back entry) or opens a web or mail address.
void FollowLink(const LinkHit& hit);
// Asks for a target and makes a link over the page rectangle (points, normalised).
void CreateLinkAt(int page, double l, double b, double r, double t);

// Back entries kept from followed links.
constexpr size_t kMaxLinkBack = 100;
