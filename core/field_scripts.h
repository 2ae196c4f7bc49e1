// The scripts of form fields and the field names they quote.
#pragma once
#include <map>
#include <string>
#include <vector>
#include "core/post.h"

// In the JavaScript of the fields' additional actions (/AA, each action with those it runs next), every
// name in quotes ('...' or "...") that is a key of `renamed`, or begins with one followed by ".", begins
// with that key's value instead, which is the key with ASCII characters after it (a field name as text
// and the name it was given). A script keeps its encoding; a text string is written again as a hex
// string, a stream with its data decoded. Chains of more than 64 actions are renamed up to there.
void RenameQuotedNames(post::RawPdf& raw, const std::vector<int>& fields,
                       const std::map<std::wstring, std::wstring>& renamed);
