// Links: the link under a point, following it, creating a link over a rectangle, removing one.
#pragma once
#include <windows.h>
#include <fpdfview.h>
#include "core/app_types.h"

// The link under the view point on the page; not found when there is none or it leads nowhere.
LinkHit LinkAt(int page, POINT pt);
// Jumps to a page of the document (with a back entry) or opens a web or mail address.
void FollowLink(const LinkHit& hit);
// Asks for a target and makes a link over the page rectangle (points, normalised).
void CreateLinkAt(int page, double l, double b, double r, double t);
// True when a link lies under the last right click; `rect` (may be null) gets its rectangle.
bool CtxLink(FS_RECTF* rect);
// Removes the link under the last right click, with an undo snapshot.
void RemoveCtxLink();

// Back entries kept from followed links.
constexpr size_t kMaxLinkBack = 100;
