// Text search across the current tab's document, and stepping through the hits.
#pragma once

// Searches the find box's text (a new text) or steps to the next (forward) or previous hit (the same text).
void RunSearch(bool forward);
