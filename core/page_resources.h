// The resource entries a page's drawing names: what the page's own operators name, and what the forms, tiling
// patterns, Type 3 glyphs and soft masks it draws take from the page's resources at any depth (those without
// resources of their own, and the names missing from the resources of those that have some).
#pragma once
#include <string>
#include "core/post.h"

// Whether what page object `page` of `raw` draws takes the resource `name` ("/Im1") of `category` (a
// ResourceCategory) from the page's resources; true when some of it cannot be read.
bool PageDrawsResource(const post::RawPdf& raw, int page, int category, const std::string& name);
